#include <windows.h>
// After windows.h, which declares what it uses.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "host_process.h"
#include "os/command_line.h"
#include "os/error_text.h"

namespace vt::credprov_sim {
namespace {

std::string windows_error_text(DWORD error) {
  return vt::os::error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

std::wstring to_wide(std::u16string_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
    delete[] reinterpret_cast<std::byte*>(list);
  }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// A list with one entry: the handles the child may inherit, and only those. `handles` must
// outlive the list.
vt::expected<AttributeList, std::string> handle_list(std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* storage = new std::byte[size];
  auto* raw = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage);
  if (!::InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
    const DWORD error = ::GetLastError();
    delete[] storage;
    return vt::unexpected(
        fmt::format("cannot set up the handle list: {}", windows_error_text(error)));
  }
  AttributeList list(raw);
  if (!::UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return vt::unexpected(
        fmt::format("cannot set up the handle list: {}", windows_error_text(::GetLastError())));
  }
  return list;
}

// A job that ends every process in it when its last handle closes, that is when we end.
vt::UniqueHandle kill_on_close_job() {
  vt::UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job && !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                        sizeof limits))
    job.reset();
  return job;
}

}  // namespace

std::string describe(const HostStatus& status) {
  if (const auto* exited = std::get_if<Exited>(&status)) {
    const auto code = static_cast<DWORD>(exited->code);
    // Exception and NTSTATUS codes read better in hex.
    if (code >= 0xC0000000)
      return fmt::format("exit code 0x{:08X}", code);
    return fmt::format("exit code {}", code);
  }
  return fmt::format("killed by signal {}", std::get<KilledBySignal>(status).signal);
}

std::string signal_name(int) {
  return {};
}

vt::expected<HostProcess, std::string> HostProcess::start(
    const std::string& path, const std::vector<std::string>& args,
    const std::vector<InheritedHandle>& inherited) {
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::wstring command_line =
      to_wide(vt::utf8::to_utf16(vt::os::join_windows_command_line(arguments)));
  const std::wstring application = to_wide(vt::utf8::to_utf16(path));

  std::vector<HANDLE> handles;
  for (const InheritedHandle handle : inherited)
    handles.push_back(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)));
  auto attributes = handle_list(handles);
  if (!attributes)
    return vt::unexpected(attributes.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes->get();
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP |
                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, nullptr, &startup.StartupInfo, &info)) {
    return vt::unexpected(
        fmt::format("cannot start {}: {}", path, windows_error_text(::GetLastError())));
  }
  vt::UniqueHandle process(info.hProcess);
  const vt::UniqueHandle thread(info.hThread);
  vt::UniqueHandle job = kill_on_close_job();
  if (job && !::AssignProcessToJobObject(job.get(), process.get())) {
    // Only an old system that nests no jobs refuses; then the host alone can be killed.
    job.reset();
  }
  // As the credential provider must: the host may take the foreground (its window goes on top
  // of the logon UI). Refused only when we ourselves may not set it; the host then asks in vain.
  ::AllowSetForegroundWindow(info.dwProcessId);
  ::ResumeThread(thread.get());
  return HostProcess(info.dwProcessId, std::move(process), std::move(job));
}

HostProcess::HostProcess(HostProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      process_(std::move(other.process_)),
      job_(std::move(other.job_)),
      status_(std::move(other.status_)) {}

HostProcess::~HostProcess() {
  if (process_ && !status_) {
    kill_all();
    ::WaitForSingleObject(process_.get(), INFINITE);
  }
}

std::optional<HostStatus> HostProcess::poll_status() {
  if (status_ || !process_)
    return status_;
  if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  status_ = Exited{static_cast<int>(code)};
  return status_;
}

void HostProcess::kill_all() const {
  if (!process_ || status_)
    return;
  if (!job_ || !::TerminateJobObject(job_.get(), KILLED_EXIT_CODE))
    ::TerminateProcess(process_.get(), KILLED_EXIT_CODE);
}

}  // namespace vt::credprov_sim
