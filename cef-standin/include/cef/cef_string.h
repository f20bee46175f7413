/*
 * Strings. Text crosses the API as UTF-16 `cef_string_t`. A string owns its buffer when `dtor`
 * is set; clearing it calls `dtor` and leaves the structure empty. Buffers written by the
 * framework are NUL-terminated (the terminator is not counted in `length`).
 *
 * Conversions replace malformed input (invalid UTF-8, unpaired surrogates) with U+FFFD and
 * then return 0; they return 1 when the input was well formed. Allocation failure leaves the
 * output empty and returns 0.
 */
#ifndef CEF_STRING_H_
#define CEF_STRING_H_

#include <stddef.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#include "cef/cef_export.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_string_utf16_t {
  char16_t* str;
  size_t length;
  void(CEF_CALLBACK* dtor)(char16_t* str);
} cef_string_utf16_t;

typedef struct cef_string_utf8_t {
  char* str;
  size_t length;
  void(CEF_CALLBACK* dtor)(char* str);
} cef_string_utf8_t;

typedef cef_string_utf16_t cef_string_t;

/* A heap-allocated string returned by the framework; free with cef_string_userfree_free. */
typedef cef_string_utf16_t* cef_string_userfree_utf16_t;
typedef cef_string_userfree_utf16_t cef_string_userfree_t;

CEF_CHECK_SIZE(cef_string_utf16_t, 24);
CEF_CHECK_SIZE(cef_string_utf8_t, 24);

/* Replaces `output` with a copy of `src` (copy != 0) or a non-owning view of it (copy == 0). */
CEF_EXPORT int cef_string_utf16_set(const char16_t* src, size_t src_len, cef_string_utf16_t* output,
                                    int copy);
CEF_EXPORT int cef_string_utf8_set(const char* src, size_t src_len, cef_string_utf8_t* output,
                                   int copy);

CEF_EXPORT void cef_string_utf16_clear(cef_string_utf16_t* str);
CEF_EXPORT void cef_string_utf8_clear(cef_string_utf8_t* str);

/* Compare code unit by code unit: <0, 0, >0. */
CEF_EXPORT int cef_string_utf16_cmp(const cef_string_utf16_t* str1, const cef_string_utf16_t* str2);

/* Replace `output` with the converted text. */
CEF_EXPORT int cef_string_utf8_to_utf16(const char* src, size_t src_len,
                                        cef_string_utf16_t* output);
CEF_EXPORT int cef_string_utf16_to_utf8(const char16_t* src, size_t src_len,
                                        cef_string_utf8_t* output);

CEF_EXPORT cef_string_userfree_utf16_t cef_string_userfree_utf16_alloc(void);
/* Clears the string and frees the structure; NULL is ignored. */
CEF_EXPORT void cef_string_userfree_utf16_free(cef_string_userfree_utf16_t str);

#define cef_string_set cef_string_utf16_set
#define cef_string_clear cef_string_utf16_clear
#define cef_string_cmp cef_string_utf16_cmp
#define cef_string_userfree_alloc cef_string_userfree_utf16_alloc
#define cef_string_userfree_free cef_string_userfree_utf16_free

CEF_EXTERN_C_END

#endif /* CEF_STRING_H_ */
