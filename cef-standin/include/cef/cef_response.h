/* Responses, as the resource-request callbacks see them. */
#ifndef CEF_RESPONSE_H_
#define CEF_RESPONSE_H_

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

/* C linkage for the response table when it is compiled as C++. */
CEF_EXTERN_C_BEGIN

typedef struct cef_response_t {
  cef_base_ref_counted_t base;
  /* The table has no setters, so is_read_only only reports state to the caller. */
  int(CEF_CALLBACK* is_read_only)(struct cef_response_t* self);
  cef_errorcode_t(CEF_CALLBACK* get_error)(struct cef_response_t* self);
  int(CEF_CALLBACK* get_status)(struct cef_response_t* self);
  /* Each userfree string returned here belongs to the caller and must be freed with
     cef_string_userfree_free. */
  cef_string_userfree_t(CEF_CALLBACK* get_status_text)(struct cef_response_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_mime_type)(struct cef_response_t* self);
  /* NULL when the header is absent. */
  cef_string_userfree_t(CEF_CALLBACK* get_header_by_name)(struct cef_response_t* self,
                                                          const cef_string_t* name);
  /* Returns the URL as its own userfree string, which needs the same freeing. */
  cef_string_userfree_t(CEF_CALLBACK* get_url)(struct cef_response_t* self);
} cef_response_t;

CEF_EXTERN_C_END

#endif /* CEF_RESPONSE_H_ */
