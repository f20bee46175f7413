#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <array>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "base/windows_handles.h"
#include "os/directory_access.h"
#include "os/process.h"
#include "os/removal_decision.h"
#include "os/security_verdict.h"
#include "os/windows/security_view.h"

// Not declared by the headers of our toolchain; exported by ntdll since Windows 2000.
extern "C" NTSTATUS NTAPI NtCreateFile(PHANDLE file, ACCESS_MASK access,
                                       POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK status,
                                       PLARGE_INTEGER allocation, ULONG file_attributes,
                                       ULONG share, ULONG disposition, ULONG options,
                                       PVOID extended, ULONG extended_length);

namespace vt::os {
namespace {

// FileDispositionInfoEx of FILE_INFO_BY_HANDLE_CLASS (Windows 10 1709), missing from our headers.
constexpr auto FILE_DISPOSITION_INFO_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

std::error_code win_error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

std::error_code last_error() {
  return win_error(::GetLastError());
}

HANDLE as_handle(DirectoryAccess::Handle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

DirectoryAccess::Handle as_value(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// What is open: a link only when its reparse point names another entry (the removal rule).
// Takes ownership of `opened`; the caller owns the handle in the answer.
vt::expected<DirectoryAccess::Opened, std::error_code> finish_open(HANDLE opened) {
  vt::UniqueHandle handle(opened);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return vt::unexpected(last_error());
  const bool reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  EntryKind kind = EntryKind::other;
  switch (removal_kind(tag.FileAttributes, reparse ? tag.ReparseTag : 0)) {
    case RemovalKind::tree:
      kind = EntryKind::directory;
      break;
    case RemovalKind::directory_link:
      kind = EntryKind::link;
      break;
    case RemovalKind::file:
      kind =
          reparse && IsReparseTagNameSurrogate(tag.ReparseTag) ? EntryKind::link : EntryKind::other;
      break;
  }
  return DirectoryAccess::Opened{as_value(handle.take()), kind};
}

struct LocalFreer {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

bool is_administrator() {
  BYTE storage[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof storage;
  BOOL member = FALSE;
  return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, storage, &size) &&
         ::CheckTokenMembership(nullptr, storage, &member) && member;
}

// What create_at gives a directory and take_back restores: SYSTEM and the Administrators (and
// the process's user, in a development run without administrator rights) alone, nothing
// inherited from the folder above.
std::unique_ptr<void, LocalFreer> protective_descriptor(const std::string& own_sid) {
  std::string text = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!own_sid.empty() && own_sid != SID_SYSTEM && !is_administrator())
    text += "(A;OICI;FA;;;" + own_sid + ")";
  const std::u16string wide = vt::utf8::to_utf16(text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          reinterpret_cast<LPCWSTR>(wide.c_str()), SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return std::unique_ptr<void, LocalFreer>(descriptor);
}

// Enough to list a directory and open what is in it.
constexpr ACCESS_MASK READ_ACCESS =
    SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
// ... and to change attributes and delete: for entries, which may go.
constexpr ACCESS_MASK ACCESS = READ_ACCESS | DELETE | FILE_WRITE_ATTRIBUTES;
constexpr ULONG SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held directory's handle: a handle without data access imposes no sharing at all, so it
// lists, which others' listing shares; its sharing refuses only whoever opens it for delete.
constexpr ACCESS_MASK HOLDING_ACCESS =
    SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG HOLDING_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

class WindowsDirectories final : public DirectoryAccess {
 public:
  vt::expected<Opened, std::error_code> open(const std::filesystem::path& path) override {
    const std::wstring text = long_path(path);
    const HANDLE handle = ::CreateFileW(text.c_str(), READ_ACCESS, SHARE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return vt::unexpected(last_error());
    return finish_open(handle);
  }

  vt::expected<Opened, std::error_code> open_at(Handle dir,
                                                const std::filesystem::path& name) override {
    return nt_open(dir, name, FILE_OPEN, 0, nullptr, ACCESS, SHARE);
  }

  vt::expected<Opened, std::error_code> create_at(Handle dir,
                                                  const std::filesystem::path& name) override {
    const auto descriptor = protective_descriptor(own_user_sid());
    if (!descriptor)
      return vt::unexpected(last_error());
    return nt_open(dir, name, FILE_CREATE, FILE_DIRECTORY_FILE, descriptor.get(), ACCESS, SHARE);
  }

  vt::expected<Opened, std::error_code> create_held_at(Handle dir,
                                                       const std::filesystem::path& name) override {
    const auto descriptor = protective_descriptor(own_user_sid());
    if (!descriptor)
      return vt::unexpected(last_error());
    // Without delete sharing from the start: nobody can open it for removal while this is open.
    return nt_open(dir, name, FILE_CREATE, FILE_DIRECTORY_FILE, descriptor.get(), HOLDING_ACCESS,
                   HOLDING_SHARE);
  }

  vt::expected<Opened, std::error_code> claim_at(Handle dir,
                                                 const std::filesystem::path& name) override {
    // Opening for delete is the claim: a held directory refuses it.
    auto opened = open_at(dir, name);
    if (!opened && opened.error() == win_error(ERROR_SHARING_VIOLATION))
      return vt::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
    return opened;
  }

  std::error_code lock_exclusive(Handle /*dir*/) override { return {}; }

  vt::expected<std::optional<std::string>, std::error_code> take_back(Handle dir) override {
    const auto view = security_view_of(as_handle(dir));
    if (!view)
      return vt::unexpected(view.error());
    const std::string own_sid = own_user_sid();
    std::optional<std::string> was = untrusted_because(*view, PathRole::owned, own_sid);
    if (!was)
      return was;
    const auto descriptor = protective_descriptor(own_sid);
    // An administrator's folders belong to the Administrators, as the configuration's must.
    const std::string owner_sid =
        own_sid != SID_SYSTEM && is_administrator() ? std::string(SID_ADMINISTRATORS) : own_sid;
    PSID owner = nullptr;
    if (!descriptor ||
        !::ConvertStringSidToSidW(reinterpret_cast<LPCWSTR>(vt::utf8::to_utf16(owner_sid).c_str()),
                                  &owner)) {
      return vt::unexpected(last_error());
    }
    const std::unique_ptr<void, LocalFreer> owner_memory(owner);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(descriptor.get(), &present, &list, &defaulted);
    // The handle in hand may not change rights; one more on the same object may.
    const vt::UniqueHandle writable(::ReOpenFile(
        as_handle(dir), READ_CONTROL | WRITE_DAC | WRITE_OWNER, SHARE, FILE_FLAG_BACKUP_SEMANTICS));
    if (!writable)
      return vt::unexpected(last_error());
    const DWORD status = ::SetSecurityInfo(writable.get(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                               PROTECTED_DACL_SECURITY_INFORMATION,
                                           owner, nullptr, list, nullptr);
    if (status != ERROR_SUCCESS)
      return vt::unexpected(win_error(status));
    return was;
  }

  vt::expected<std::vector<Listed>, std::error_code> list(Handle dir) override {
    std::vector<Listed> entries;
    alignas(LONGLONG) std::array<std::byte, 64 * 1024> buffer{};
    FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(as_handle(dir), query, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
      query = FileIdBothDirectoryInfo;
      for (std::size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
        const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..")
          entries.emplace_back(std::filesystem::path(name));
        if (entry->NextEntryOffset == 0)
          break;
        offset += entry->NextEntryOffset;
      }
    }
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
      // Nothing read at all: the directory cannot be listed. Part read: the rest is one entry
      // that could not be read.
      if (query == FileIdBothDirectoryRestartInfo)
        return vt::unexpected(win_error(error));
      entries.emplace_back(vt::unexpected(win_error(error)));
    }
    return entries;
  }

  std::error_code remove(Handle /*dir*/, const std::filesystem::path& /*name*/,
                         const Opened& opened) override {
    // Through the handle: whatever took the name meanwhile, only this object goes. POSIX
    // semantics free the name at once (so the parent can go next); a read-only file goes too.
    FILE_DISPOSITION_INFO_EX at_once{FILE_DISPOSITION_FLAG_DELETE |
                                     FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                     FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
    const HANDLE handle = as_handle(opened.handle);
    if (::SetFileInformationByHandle(handle, FILE_DISPOSITION_INFO_EX_CLASS, &at_once,
                                     sizeof at_once)) {
      return {};
    }
    const DWORD refused = ::GetLastError();
    if (refused != ERROR_INVALID_PARAMETER && refused != ERROR_NOT_SUPPORTED &&
        refused != ERROR_INVALID_FUNCTION) {
      return win_error(refused);
    }
    // Older systems: clear read-only first; the entry goes when its last handle closes.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      FILE_BASIC_INFO cleared{};
      cleared.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
      if (cleared.FileAttributes == 0)
        cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      ::SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared);
    }
    FILE_DISPOSITION_INFO on_close{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &on_close, sizeof on_close))
      return last_error();
    return {};
  }

  void close(Handle handle) override { ::CloseHandle(as_handle(handle)); }

 private:
  // `name` in `dir`, never followed if it is a link.
  static vt::expected<Opened, std::error_code> nt_open(Handle dir,
                                                       const std::filesystem::path& name,
                                                       ULONG disposition, ULONG options,
                                                       PSECURITY_DESCRIPTOR descriptor,
                                                       ACCESS_MASK access, ULONG share) {
    const std::wstring& text = name.native();
    UNICODE_STRING unicode{};
    unicode.Buffer = const_cast<wchar_t*>(text.c_str());
    unicode.Length = unicode.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, as_handle(dir),
                               descriptor);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = ::NtCreateFile(
        &handle, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
        options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
            FILE_SYNCHRONOUS_IO_NONALERT,
        nullptr, 0);
    if (!NT_SUCCESS(result))
      return vt::unexpected(win_error(::RtlNtStatusToDosError(result)));
    return finish_open(handle);
  }

  // Paths past MAX_PATH need the \\?\ form (which also takes the path as it is).
  static std::wstring long_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < MAX_PATH || text.starts_with(L"\\\\?\\"))
      return text;
    if (text.starts_with(L"\\\\"))
      return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
  }
};

}  // namespace

DirectoryAccess& system_directories() {
  static WindowsDirectories directories;
  return directories;
}

}  // namespace vt::os
