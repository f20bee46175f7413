/* Images, e.g. window icons; one bitmap per scale factor. */
#ifndef CEF_IMAGE_H_
#define CEF_IMAGE_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_image_t {
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_empty)(struct cef_image_t* self);
  /* `that` is consumed. */
  int(CEF_CALLBACK* is_same)(struct cef_image_t* self, struct cef_image_t* that);
  /*
   * Adds a bitmap of `pixel_width` x `pixel_height` pixels, 4 bytes each, rows top-down.
   * `pixel_data_size` must be width * height * 4. The data is copied. Returns 1 on success.
   */
  int(CEF_CALLBACK* add_bitmap)(struct cef_image_t* self, float scale_factor, int pixel_width,
                                int pixel_height, cef_color_type_t color_type,
                                cef_alpha_type_t alpha_type, const void* pixel_data,
                                size_t pixel_data_size);
  /* Size in density-independent pixels (of the 1x representation). */
  size_t(CEF_CALLBACK* get_width)(struct cef_image_t* self);
  size_t(CEF_CALLBACK* get_height)(struct cef_image_t* self);
  int(CEF_CALLBACK* has_representation)(struct cef_image_t* self, float scale_factor);
} cef_image_t;

/* A new, empty image; NULL if none can be made. */
CEF_EXPORT cef_image_t* cef_image_create(void);

CEF_EXTERN_C_END

#endif /* CEF_IMAGE_H_ */
