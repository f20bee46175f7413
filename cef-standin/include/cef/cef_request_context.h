/* Request contexts (browsing profiles). NULL stands for the global context everywhere. */
#ifndef CEF_REQUEST_CONTEXT_H_
#define CEF_REQUEST_CONTEXT_H_

#include "cef/cef_base.h"
#include "cef/cef_export.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_request_context_t {
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_global)(struct cef_request_context_t* self);
} cef_request_context_t;

/* Returns a reference to the global context, or NULL, which callers take as the global
 * context (this framework always answers NULL). */
CEF_EXPORT cef_request_context_t* cef_request_context_get_global_context(void);

CEF_EXTERN_C_END

#endif /* CEF_REQUEST_CONTEXT_H_ */
