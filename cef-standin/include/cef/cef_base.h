/*
 * Reference counting, shared by every object that crosses the API.
 *
 * Rules (both directions, host and framework alike):
 *  - A function that returns an object hands the caller one reference; the caller releases it.
 *  - An object passed as an argument carries one reference that the receiver owns and must
 *    release. This holds for callbacks into the host and for calls into the framework: to keep
 *    an object you pass on, add a reference first.
 *  - The `self` argument of a slot carries no reference.
 *  - `size` is the size of the most derived structure; the framework checks it for the objects
 *    it receives.
 */
#ifndef CEF_BASE_H_
#define CEF_BASE_H_

#include <stddef.h>
#include <stdint.h>

#include "cef/cef_export.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_base_ref_counted_t {
  size_t size;
  void(CEF_CALLBACK* add_ref)(struct cef_base_ref_counted_t* self);
  /* Returns 1 when this call dropped the last reference and the object is gone. */
  int(CEF_CALLBACK* release)(struct cef_base_ref_counted_t* self);
  int(CEF_CALLBACK* has_one_ref)(struct cef_base_ref_counted_t* self);
  int(CEF_CALLBACK* has_at_least_one_ref)(struct cef_base_ref_counted_t* self);
} cef_base_ref_counted_t;

CEF_CHECK_SIZE(cef_base_ref_counted_t, 40);

CEF_EXTERN_C_END

#endif /* CEF_BASE_H_ */
