// The exported string functions. Buffers are malloc'ed and freed by their dtor.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "include/internal/cef_string.h"

#include "api_rules.h"
#include "records.h"
#include "standin/export.h"
#include "utf.h"

namespace {

// The dtors stored with the copies that set_string makes; both match copy_buffer's malloc.
void CEF_CALLBACK free_utf16(char16_t* str) {
  std::free(str);
}
void CEF_CALLBACK free_utf8(char* str) {
  std::free(str);
}

template <class Char>
Char* copy_buffer(const Char* src, std::size_t len) {
  // Rejects lengths where the size with the terminator, (len + 1) * sizeof(Char), would overflow
  // size_t; for char16_t the largest accepted len is SIZE_MAX / 2 - 1.
  if (len > (SIZE_MAX / sizeof(Char)) - 1) {
    return nullptr;
  }
  auto* buffer = static_cast<Char*>(std::malloc((len + 1) * sizeof(Char)));
  if (buffer == nullptr) {
    return nullptr;
  }
  if (len > 0) {
    std::memcpy(buffer, src, len * sizeof(Char));
  }
  // The buffer always ends in a terminator that length does not count.
  buffer[len] = Char{};
  return buffer;
}

template <class String, class Char>
void clear_string(String* s) {
  // Only a string with a dtor owns its buffer; a borrowed str (dtor null) is just dropped. The
  // fields are reset either way, so the string reads as empty.
  if (s->dtor != nullptr && s->str != nullptr) {
    s->dtor(s->str);
  }
  s->str = nullptr;
  s->length = 0;
  s->dtor = nullptr;
}

// The new value is made before the old one is freed: `src` may point into `output`.
template <class String, class Char>
int set_string(const Char* src, std::size_t src_len, String* output, int copy,
               void(CEF_CALLBACK* dtor)(Char*)) {
  if (output == nullptr) {
    return 0;
  }
  // Null or zero-length input empties `output`; it fails only for a null pointer with a nonzero
  // length, e.g. (nullptr, 3) gives 0 while (nullptr, 0) gives 1.
  if (src == nullptr || src_len == 0) {
    clear_string<String, Char>(output);
    return src == nullptr && src_len != 0 ? 0 : 1;
  }
  // Without copy, `output` borrows src: the old buffer is freed and dtor stays null, so the caller
  // must keep src alive while output is in use.
  if (copy == 0) {
    if (src == output->str) {
      // Already this buffer: keep it as it is, owned or not.
      output->length = src_len;
      return 1;
    }
    clear_string<String, Char>(output);
    output->str = const_cast<Char*>(src);
    output->length = src_len;
    return 1;
  }
  Char* buffer = copy_buffer(src, src_len);
  clear_string<String, Char>(output);
  // On allocation failure `output` has already been cleared, so it ends empty rather than keeping
  // the old text.
  if (buffer == nullptr) {
    return 0;
  }
  output->str = buffer;
  output->length = src_len;
  output->dtor = dtor;
  return 1;
}

}  // namespace

extern "C" {

VT_STANDIN_API int cef_string_utf16_set(const char16_t* src, size_t src_len,
                                        cef_string_utf16_t* output, int copy) {
  // Every export starts with may_call; these string functions are allowed before initialization
  // too, and a refusal returns 0 without touching `output`.
  if (!vt::standin::may_call("cef_string_utf16_set", vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  return set_string(src, src_len, output, copy, &free_utf16);
}

VT_STANDIN_API int cef_string_utf8_set(const char* src, size_t src_len, cef_string_utf8_t* output,
                                       int copy) {
  if (!vt::standin::may_call("cef_string_utf8_set", vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  return set_string(src, src_len, output, copy, &free_utf8);
}

VT_STANDIN_API void cef_string_utf16_clear(cef_string_utf16_t* str) {
  if (!vt::standin::may_call("cef_string_utf16_clear",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (str != nullptr) {
    clear_string<cef_string_utf16_t, char16_t>(str);
  }
}

VT_STANDIN_API void cef_string_utf8_clear(cef_string_utf8_t* str) {
  if (!vt::standin::may_call("cef_string_utf8_clear",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (str != nullptr) {
    clear_string<cef_string_utf8_t, char>(str);
  }
}

VT_STANDIN_API int cef_string_utf16_cmp(const cef_string_utf16_t* str1,
                                        const cef_string_utf16_t* str2) {
  if (!vt::standin::may_call("cef_string_utf16_cmp", vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  const auto a = vt::standin::view_of(str1);
  const auto b = vt::standin::view_of(str2);
  // Compares UTF-16 code units in order, with null treated as empty, so a null and an empty string
  // compare equal; the sign is then folded to -1, 0 or 1.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

VT_STANDIN_API int cef_string_utf8_to_utf16(const char* src, size_t src_len,
                                            cef_string_utf16_t* output) {
  if (!vt::standin::may_call("cef_string_utf8_to_utf16",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (output == nullptr) {
    return 0;
  }
  // Only a null pointer with a nonzero length fails outright; a null with length 0 converts as
  // empty.
  if (src == nullptr && src_len != 0) {
    cef_string_utf16_clear(output);
    return 0;
  }
  std::u16string converted;
  bool valid = false;
  try {
    // Malformed input still converts, with U+FFFD in place, so `output` gets the replaced text
    // while the call returns 0.
    valid = vt::standin::utf8_to_utf16({src == nullptr ? "" : src, src_len}, converted);
  } catch (const std::bad_alloc&) {
    cef_string_utf16_clear(output);
    return 0;
  }
  // Goes through the exported set with copy=1, so `output` owns a malloc'ed buffer freed by
  // free_utf16; an empty result leaves it cleared.
  const int stored = cef_string_utf16_set(converted.data(), converted.size(), output, /*copy=*/1);
  return stored != 0 && valid ? 1 : 0;
}

VT_STANDIN_API int cef_string_utf16_to_utf8(const char16_t* src, size_t src_len,
                                            cef_string_utf8_t* output) {
  if (!vt::standin::may_call("cef_string_utf16_to_utf8",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (output == nullptr) {
    return 0;
  }
  if (src == nullptr && src_len != 0) {
    cef_string_utf8_clear(output);
    return 0;
  }
  std::string converted;
  bool valid = false;
  try {
    valid = vt::standin::utf16_to_utf8({src == nullptr ? u"" : src, src_len}, converted);
  } catch (const std::bad_alloc&) {
    cef_string_utf8_clear(output);
    return 0;
  }
  const int stored = cef_string_utf8_set(converted.data(), converted.size(), output, 1);
  return stored != 0 && valid ? 1 : 0;
}

VT_STANDIN_API cef_string_userfree_utf16_t cef_string_userfree_utf16_alloc(void) {
  if (!vt::standin::may_call("cef_string_userfree_utf16_alloc",
                             vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  // calloc zeroes str, length and dtor, which the set and clear functions treat as an empty
  // string.
  return static_cast<cef_string_userfree_utf16_t>(std::calloc(1, sizeof(cef_string_utf16_t)));
}

VT_STANDIN_API void cef_string_userfree_utf16_free(cef_string_userfree_utf16_t str) {
  if (!vt::standin::may_call("cef_string_userfree_utf16_free",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (str == nullptr) {
    // The framework's free function takes the string apart without looking.
    vt::standin::report_fault("cef_string_userfree_utf16_free called with NULL");
    return;
  }
  // Frees the text through its dtor first, then the struct that calloc made.
  cef_string_utf16_clear(str);
  std::free(str);
}

}  // extern "C"
