#include "utf.h"

#include <cstdint>

namespace vt::standin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool utf8_to_utf16(std::string_view in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  bool valid = true;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<std::uint8_t>(in[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    // Bounds of the first continuation byte exclude overlong forms, surrogates and values
    // above U+10FFFF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0F;
      if (lead == 0xE0)
        lo = 0xA0;
      if (lead == 0xED)
        hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07;
      if (lead == 0xF0)
        lo = 0x90;
      if (lead == 0xF4)
        hi = 0x8F;
    } else {
      valid = false;
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= in.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<std::uint8_t>(in[j]);
      const std::uint8_t min = k == 0 ? lo : 0x80;
      const std::uint8_t max = k == 0 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (!ok) {
      // The maximal ill-formed prefix (lead plus the continuation bytes that fit) is one
      // replacement; the offending byte is looked at again.
      valid = false;
      out.push_back(kReplacement);
      i = j;
      continue;
    }
    append_utf16(out, c);
    i = j;
  }
  return valid;
}

bool utf16_to_utf8(std::u16string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  bool valid = true;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      valid = false;
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return valid;
}

std::u16string_view view_of(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr) {
    return {};
  }
  return {s->str, s->length};
}

std::string to_utf8(const cef_string_t* s) {
  std::string out;
  utf16_to_utf8(view_of(s), out);
  return out;
}

cef_string_userfree_t make_userfree(std::string_view utf8) {
  if (utf8.empty()) {
    return nullptr;
  }
  cef_string_userfree_t out = cef_string_userfree_utf16_alloc();
  if (out != nullptr) {
    cef_string_utf8_to_utf16(utf8.data(), utf8.size(), out);
  }
  return out;
}

void assign(cef_string_t* out, std::string_view utf8) {
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), out);
}

ScopedString::ScopedString(std::string_view utf8) {
  assign(&value_, utf8);
}

ScopedString::~ScopedString() {
  cef_string_utf16_clear(&value_);
}

}  // namespace vt::standin
