/* Certificates and connection security, as far as request callbacks see them. */
#ifndef CEF_SSL_H_
#define CEF_SSL_H_

#include <stdint.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_x509_certificate_t {
  cef_base_ref_counted_t base;
  cef_string_userfree_t(CEF_CALLBACK* get_subject_common_name)(struct cef_x509_certificate_t* self);
} cef_x509_certificate_t;

typedef struct cef_sslinfo_t {
  cef_base_ref_counted_t base;
  uint32_t(CEF_CALLBACK* get_cert_status)(struct cef_sslinfo_t* self);
  /* Returns a reference the caller releases. */
  cef_x509_certificate_t*(CEF_CALLBACK* get_x509_certificate)(struct cef_sslinfo_t* self);
} cef_sslinfo_t;

CEF_EXTERN_C_END

#endif /* CEF_SSL_H_ */
