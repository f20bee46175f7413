// vt_cef.exe's resources as Windows reads them: the event texts its event source points at, the
// version information, the application manifest and the icon.
#include <windows.h>
// After windows.h, which declares what it uses.
#include <gtest/gtest.h>
#include <winver.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// vt_cef.exe lies beside this test in the build tree.
std::wstring host_path() {
  // MAX_PATH wide characters first; GetModuleFileNameW returns the full buffer size when it had to
  // truncate, so the loop doubles the buffer until the returned length is smaller, then trims the
  // string to that length.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  // Keeps everything up to and including the last backslash or slash; with no separator
  // find_last_of gives npos, npos + 1 wraps to 0, and the result is the bare file name.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"vt_cef.exe";
}

// Owns vt_cef.exe loaded as a data file, so its resources can be read without running its code.
// The handle is null when loading failed, which each test checks before use. Copying is deleted so
// FreeLibrary runs only once.
class HostModule {
 public:
  HostModule()
      : module_(::LoadLibraryExW(host_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;
  ~HostModule() {
    if (module_ != nullptr)
      ::FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

struct Formatted {
  // 0 on success, otherwise the GetLastError code, and text is then empty.
  DWORD error = 0;
  std::wstring text;
};

Formatted format_event(HMODULE module, DWORD id, const wchar_t* insertion) {
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY the array is read as one pointer per insert, so %1 in the
  // stored text takes args[0].
  std::array<DWORD_PTR, 1> args = {reinterpret_cast<DWORD_PTR>(insertion)};
  std::array<wchar_t, 256> buffer{};
  // The 256-character buffer receives the formatted text; n counts the characters written, without
  // the terminating null.
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer.data(),
                       static_cast<DWORD>(buffer.size()), reinterpret_cast<va_list*>(args.data()));
  if (n == 0)
    return {::GetLastError(), {}};
  return {0, std::wstring(buffer.data(), n)};
}

TEST(HostResources, EachEventIdentifierShowsItsInsertionStringAndCrLf) {
  const HostModule host;
  ASSERT_NE(host.get(), nullptr) << "cannot load vt_cef.exe as data: " << ::GetLastError();
  for (const DWORD id : {0xC0000001UL, 0x80000002UL, 0x40000003UL, 0x40000004UL, 0x40000005UL}) {
    const Formatted formatted = format_event(host.get(), id, L"hello");
    EXPECT_EQ(formatted.error, 0UL) << std::hex << id;
    // The stored text is "%1\r\n", so the insertion "hello" becomes "hello\r\n".
    EXPECT_EQ(formatted.text, L"hello\r\n") << std::hex << id;
  }
}

// The stored texts, as an event viewer reads them (FormatMessageW turns a bare LF into CR LF
// itself, so it cannot tell them apart).
std::vector<std::pair<DWORD, std::wstring>> stored_texts(HMODULE module) {
  std::vector<std::pair<DWORD, std::wstring>> out;
  HRSRC found =
      ::FindResourceExW(module, MAKEINTRESOURCEW(11) /* RT_MESSAGETABLE */, MAKEINTRESOURCEW(1),
                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  // Each step runs only if the previous one found something, so a missing table leaves base null
  // and the result empty.
  HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  const auto* base =
      static_cast<const std::byte*>(loaded != nullptr ? ::LockResource(loaded) : nullptr);
  if (base == nullptr)
    return out;
  const auto* table = reinterpret_cast<const MESSAGE_RESOURCE_DATA*>(base);
  // Each block covers the identifiers LowId through HighId; their entries lie back to back,
  // starting OffsetToEntries bytes from the table's start.
  for (DWORD b = 0; b < table->NumberOfBlocks; ++b) {
    const MESSAGE_RESOURCE_BLOCK& block = table->Blocks[b];
    const std::byte* at = base + block.OffsetToEntries;
    for (DWORD id = block.LowId; id <= block.HighId; ++id) {
      const auto* entry = reinterpret_cast<const MESSAGE_RESOURCE_ENTRY*>(at);
      std::wstring text;
      if (entry->Flags == 1) {  // UTF-16
        const auto* chars = reinterpret_cast<const wchar_t*>(entry->Text);
        // Length counts the whole entry, including its 4-byte header of Length and Flags: a UTF-16
        // "%1\r\n" takes 8 bytes, so Length 12 gives (12 - 4) / 2 = 4 characters.
        text.assign(chars, (entry->Length - 4) / sizeof(wchar_t));
      } else {
        const auto* chars = reinterpret_cast<const char*>(entry->Text);
        // Otherwise each byte is taken as one character and widened into the wide string.
        text.assign(chars, chars + (entry->Length - 4));
      }
      // Entries may end in null padding; find_last_not_of finds the last real character, and for
      // an all-null text npos + 1 wraps to 0 and leaves it empty.
      text.resize(text.find_last_not_of(L'\0') + 1);  // padding
      out.emplace_back(id, text);
      // The next entry starts Length bytes further on, padding included.
      at += entry->Length;
    }
  }
  return out;
}

TEST(HostResources, TableOneInEnglishHoldsTheFiveTextsWithCrLf) {
  const HostModule host;
  ASSERT_NE(host.get(), nullptr);
  const std::vector<std::pair<DWORD, std::wstring>> expected = {{0x40000003, L"%1\r\n"},
                                                                {0x40000004, L"%1\r\n"},
                                                                {0x40000005, L"%1\r\n"},
                                                                {0x80000002, L"%1\r\n"},
                                                                {0xC0000001, L"%1\r\n"}};
  // The vector comparison is order-sensitive: the texts must come in the table's block order, here
  // ascending identifiers.
  EXPECT_EQ(stored_texts(host.get()), expected);
}

TEST(HostResources, OtherIdentifiersHaveNoText) {
  const HostModule host;
  ASSERT_NE(host.get(), nullptr);
  // The level numbers with another severity, and the first number past the levels.
  for (const DWORD id : {0x40000001UL, 0xC0000003UL, 0x00000001UL, 0x40000006UL}) {
    // FormatMessageW fails with ERROR_MR_MID_NOT_FOUND when the table has no entry for the
    // identifier.
    EXPECT_EQ(format_event(host.get(), id, L"hello").error, DWORD{ERROR_MR_MID_NOT_FOUND})
        << std::hex << id;
  }
}

TEST(HostResources, VersionInformationCarriesTheProductVersion) {
  const std::wstring path = host_path();
  DWORD ignored = 0;
  // Reads the version resource from the file by path, independently of any HostModule.
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0UL) << ::GetLastError();
  std::vector<std::byte> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value,
                               &length));
  const std::wstring product(static_cast<const wchar_t*>(value));
  // The expected version is a narrow string widened one char per wchar_t, which matches only for
  // ASCII text.
  const std::string expected = VT_PRODUCT_VERSION;
  EXPECT_EQ(product, std::wstring(expected.begin(), expected.end()));

  // The root path "\" yields the fixed-size block.
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDUL);
  // The high word holds the major version and the low word the minor; dwProductVersionLS holds the
  // patch in its high word and 0 in its low word: version 1.2.3 gives 0x00010002 and 0x00030000.
  EXPECT_EQ(fixed->dwProductVersionMS, (DWORD{VT_VERSION_MAJOR} << 16) | VT_VERSION_MINOR);
  EXPECT_EQ(fixed->dwProductVersionLS, DWORD{VT_VERSION_PATCH} << 16);
}

// One resource's bytes, empty when it is missing.
std::string_view resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = ::FindResourceW(module, name, type);
  HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr)
    return {};
  // The view points into the loaded module, so it is valid only while that module stays loaded.
  return {static_cast<const char*>(data), ::SizeofResource(module, found)};
}

TEST(HostResources, ManifestAsksForWhatTheLogonDesktopNeeds) {
  const HostModule host;
  ASSERT_NE(host.get(), nullptr);
  const std::string_view manifest =
      resource_bytes(host.get(), MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  for (const std::string_view wanted :
       {R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", ">PerMonitorV2<",
        ">true/pm<", "<longPathAware", ">true</longPathAware>"}) {
    // A plain substring search: each fragment must appear exactly as written, attribute order and
    // spacing included.
    EXPECT_NE(manifest.find(wanted), std::string_view::npos) << wanted;
  }
}

#pragma pack(push, 2)
// One entry of an icon group as stored in the resource; packing to 2 makes it 14 bytes, with id
// directly after bytes.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(HostResources, IconGroupOffersTheSizesWindowsAsksFor) {
  const HostModule host;
  ASSERT_NE(host.get(), nullptr);
  const std::string_view group =
      resource_bytes(host.get(), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(1));
  // The group begins with a 6-byte header whose image count sits at offset 4.
  ASSERT_GE(group.size(), 6U);
  WORD count = 0;
  // memcpy reads the count without assuming the resource data is aligned.
  std::memcpy(&count, group.data() + 4, sizeof count);
  // Nothing may follow the entries: with 5 images the group is 6 + 5 * 14 = 76 bytes.
  ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry{};
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // A width byte of 0 stands for 256 pixels.
    sizes.push_back(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.bit_count, 32);
    // Each image the group names is there, as large as the group says.
    EXPECT_EQ(
        resource_bytes(host.get(), MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(entry.id))
            .size(),
        entry.bytes);
  }
  // Order-sensitive: the entries must list the sizes ascending.
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

}  // namespace
