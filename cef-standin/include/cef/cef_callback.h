/* Continuation callbacks handed to the host for asynchronous answers. */
#ifndef CEF_CALLBACK_H_
#define CEF_CALLBACK_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"

CEF_EXTERN_C_BEGIN

struct cef_x509_certificate_t;

/* Generic continuation: exactly one of `cont` / `cancel`, once. */
typedef struct cef_callback_t {
  /* Each callback places base first, so a pointer to it can be passed wherever a
     cef_base_ref_counted_t pointer is expected. */
  cef_base_ref_counted_t base;
  void(CEF_CALLBACK* cont)(struct cef_callback_t* self);
  void(CEF_CALLBACK* cancel)(struct cef_callback_t* self);
} cef_callback_t;

typedef struct cef_auth_callback_t {
  cef_base_ref_counted_t base;
  /* Supplies the credentials through cont; calling cancel instead declines the challenge. */
  void(CEF_CALLBACK* cont)(struct cef_auth_callback_t* self, const cef_string_t* username,
                           const cef_string_t* password);
  void(CEF_CALLBACK* cancel)(struct cef_auth_callback_t* self);
} cef_auth_callback_t;

/* Has no cancel member: declining is done by calling select with NULL. */
typedef struct cef_select_client_certificate_callback_t {
  cef_base_ref_counted_t base;
  /* `cert` (may be NULL: no certificate) is consumed. */
  void(CEF_CALLBACK* select)(struct cef_select_client_certificate_callback_t* self,
                             struct cef_x509_certificate_t* cert);
} cef_select_client_certificate_callback_t;

typedef struct cef_unresponsive_process_callback_t {
  cef_base_ref_counted_t base;
  /* wait and terminate are the two possible answers for a process that has stopped responding. */
  void(CEF_CALLBACK* wait)(struct cef_unresponsive_process_callback_t* self);
  void(CEF_CALLBACK* terminate)(struct cef_unresponsive_process_callback_t* self);
} cef_unresponsive_process_callback_t;

CEF_EXTERN_C_END

#endif /* CEF_CALLBACK_H_ */
