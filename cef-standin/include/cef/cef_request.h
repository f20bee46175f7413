/* Requests, as the request callbacks see them. Reads and writes are safe on any thread. */
#ifndef CEF_REQUEST_H_
#define CEF_REQUEST_H_

#include <stddef.h>
#include <stdint.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_request_t {
  cef_base_ref_counted_t base;
  /* Writes to a read-only request are ignored. */
  int(CEF_CALLBACK* is_read_only)(struct cef_request_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(struct cef_request_t* self);
  void(CEF_CALLBACK* set_url)(struct cef_request_t* self, const cef_string_t* url);
  cef_string_userfree_t(CEF_CALLBACK* get_method)(struct cef_request_t* self);
  void(CEF_CALLBACK* set_method)(struct cef_request_t* self, const cef_string_t* method);
  cef_string_userfree_t(CEF_CALLBACK* get_referrer_url)(struct cef_request_t* self);
  /* Header names compare case-insensitively (ASCII). NULL when the header is absent. */
  cef_string_userfree_t(CEF_CALLBACK* get_header_by_name)(struct cef_request_t* self,
                                                          const cef_string_t* name);
  /* Replaces every existing value of `name` when `overwrite` is 1; otherwise keeps an
   * existing value and adds nothing. */
  void(CEF_CALLBACK* set_header_by_name)(struct cef_request_t* self, const cef_string_t* name,
                                         const cef_string_t* value, int overwrite);
  size_t(CEF_CALLBACK* get_header_count)(struct cef_request_t* self);
  /* Name / value of the header at `index` in order; NULL past the end. */
  cef_string_userfree_t(CEF_CALLBACK* get_header_name_at)(struct cef_request_t* self, size_t index);
  cef_string_userfree_t(CEF_CALLBACK* get_header_value_at)(struct cef_request_t* self,
                                                           size_t index);
  cef_resource_type_t(CEF_CALLBACK* get_resource_type)(struct cef_request_t* self);
  /* Unique within the process; 0 for a request not yet sent. */
  uint64_t(CEF_CALLBACK* get_identifier)(struct cef_request_t* self);
} cef_request_t;

CEF_EXPORT cef_request_t* cef_request_create(void);

CEF_EXTERN_C_END

#endif /* CEF_REQUEST_H_ */
