// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/windows_handles.h"
#include "reporting/crash_handler.h"
#include "reporting/crash_writer.h"
#include "reporting/report_text.h"

namespace vt::platform {
namespace {

// Upper bound on the frames write_frames writes to a report.
constexpr std::size_t MAX_FRAMES = 64;
// Size of the report folder and every path built from it; install refuses a folder within 64
// characters of this bound, leaving room for the separator, stem and suffix.
constexpr std::size_t PATH_CHARS = 1024;

// Built whole in install_crash_handler and copied into g_prepared, so the handler reads only fixed
// arrays.
struct Prepared {
  wchar_t report_dir[PATH_CHARS] = {};
  char header[4096] = {};
  std::size_t header_length = 0;
};

Prepared g_prepared;
std::atomic<bool> g_installed{false};
// Id of the first thread to enter the handler; 0 until one does.
std::atomic<DWORD> g_handling_thread{0};
// The filter in place before ours, put back by uninstall_crash_handler.
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

// Hands each piece to WriteFile once; the count written is not looked at.
auto file_sink(HANDLE file) {
  return [file](const char* data, std::size_t length) {
    DWORD written = 0;
    ::WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
  };
}
using ReportWriter = CrashWriter<decltype(file_sink(nullptr))>;

const char* exception_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_STACK_OVERFLOW:
      return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_BREAKPOINT:
      return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_IN_PAGE_ERROR:
      return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "EXCEPTION_PRIV_INSTRUCTION";
    default:
      return "EXCEPTION";
  }
}

// "<dir>\<stem><suffix>" into `out`; false when it does not fit.
bool path_of(wchar_t (&out)[PATH_CHARS], const wchar_t* stem, const wchar_t* suffix) {
  // swprintf returns a negative value when the text does not fit PATH_CHARS, so a result above 0
  // means the whole path was written.
  return std::swprintf(out, PATH_CHARS, L"%ls\\%ls%ls", g_prepared.report_dir, stem, suffix) > 0;
}

// Appends the containing module's path and the address's offset from the module handle, which is
// its load address; an address in no module adds nothing, and the line keeps only the raw address.
void write_module_and_offset(ReportWriter& out, DWORD64 address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &module)) {
    return;
  }
  wchar_t wide[PATH_CHARS];
  const DWORD length = ::GetModuleFileNameW(module, wide, PATH_CHARS);
  // UTF-16 to UTF-8 takes at most three bytes per unit, since a surrogate pair of two units
  // becomes four bytes.
  char narrow[PATH_CHARS * 3];
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), narrow,
                                          sizeof(narrow), nullptr, nullptr);
  if (bytes <= 0)
    return;
  out.text(" ").text(narrow, static_cast<std::size_t>(bytes)).text(" ");
  out.hex(address - reinterpret_cast<DWORD64>(module));
}

// Walks the crashed thread's stack from the exception's context with the unwind tables.
void write_frames(ReportWriter& out, const CONTEXT& crashed) {
  // A copy, because RtlVirtualUnwind rewrites the context one frame at a time.
  CONTEXT context = crashed;
  for (std::size_t i = 0; i < MAX_FRAMES && context.Rip != 0; ++i) {
    out.text("frame: ").hex(context.Rip);
    write_module_and_offset(out, context.Rip);
    out.text("\n");
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
    if (function == nullptr) {
      // A leaf function: its return address is on top of the stack.
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      // Pops the return address, as the leaf's ret would.
      context.Rsp += 8;
      continue;
    }
    // Only the updated context is used; UNW_FLAG_NHANDLER asks for no handler, and the handler
    // data and establisher frame are ignored.
    PVOID handler_data = nullptr;
    DWORD64 establisher = 0;
    ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                       &handler_data, &establisher, nullptr);
  }
}

// Leaves thread stacks out of the minidump: they may hold what a sign-in must never leave
// behind. Registers, modules and the exception stay.
BOOL CALLBACK leave_out_stacks(PVOID, const PMINIDUMP_CALLBACK_INPUT input,
                               PMINIDUMP_CALLBACK_OUTPUT output) {
  // Only thread entries are changed; returning TRUE lets the dump go on with everything else.
  if (input != nullptr && output != nullptr &&
      (input->CallbackType == ThreadCallback || input->CallbackType == ThreadExCallback)) {
    output->ThreadWriteFlags &=
        ~(ThreadWriteStack | ThreadWriteInstructionWindow | ThreadWriteBackingStore);
  }
  return TRUE;
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const DWORD thread = ::GetCurrentThreadId();
  DWORD expected = 0;
  // The first crashing thread writes; any other waits forever while it ends the process. The same
  // thread failing again inside the handler gets CONTINUE_SEARCH and no second report.
  if (!g_handling_thread.compare_exchange_strong(expected, thread)) {
    if (expected != thread)
      ::Sleep(INFINITE);  // the first crashing thread ends the process
    return EXCEPTION_CONTINUE_SEARCH;
  }
  FILETIME now_file;
  ::GetSystemTimeAsFileTime(&now_file);
  // FILETIME counts 100-ns ticks since 1601: dividing by 10,000,000 gives seconds, and subtracting
  // 11,644,473,600 gives Unix seconds.
  const std::uint64_t now =
      ((static_cast<std::uint64_t>(now_file.dwHighDateTime) << 32) | now_file.dwLowDateTime) /
          10000000ULL -
      11644473600ULL;
  // "crash-<seconds>-<pid>", shared by the dump, the report and the temporary name so each report
  // pairs with its dump.
  wchar_t stem[64];
  std::swprintf(stem, 64, L"crash-%llu-%lu", static_cast<unsigned long long>(now),
                ::GetCurrentProcessId());
  wchar_t temporary[PATH_CHARS], report_path[PATH_CHARS], dump_path[PATH_CHARS];
  // Any path that does not fit aborts before a file is created.
  if (!path_of(temporary, L".crash-tmp-", stem) || !path_of(report_path, stem, L".report") ||
      !path_of(dump_path, stem, L".dmp")) {
    return EXCEPTION_CONTINUE_SEARCH;
  }

  bool dumped = false;
  // CREATE_NEW fails when the dump already exists, leaving no dump; the report is still written.
  vt::UniqueHandle dump(::CreateFileW(dump_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (dump) {
    // FALSE says the exception pointers are in this process's own memory.
    MINIDUMP_EXCEPTION_INFORMATION exception = {thread, pointers, FALSE};
    MINIDUMP_CALLBACK_INFORMATION callback = {leave_out_stacks, nullptr};
    dumped = ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), dump.get(),
                                 MiniDumpNormal, &exception, nullptr, &callback) != FALSE;
    static_cast<void>(dump.close());
    // A failed dump is deleted, so the report gets no minidump line and no partial file remains.
    if (!dumped)
      ::DeleteFileW(dump_path);
  }

  vt::UniqueHandle file(::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return EXCEPTION_CONTINUE_SEARCH;
  {
    ReportWriter out(file_sink(file.get()));
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    out.text(g_prepared.header, g_prepared.header_length);
    out.text("time: ").decimal(now).text("\npid: ").decimal(::GetCurrentProcessId());
    out.text("\ntid: ").decimal(thread).text("\n");
    out.text("exception: ").hex(record.ExceptionCode).text(" ");
    out.text(exception_name(record.ExceptionCode)).text("\n");
    // For an access violation, ExceptionInformation[0] is the kind of access and [1] the address
    // it touched.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
      out.text("code: ").decimal(record.ExceptionInformation[0]).text("\n");
      out.text("address: ").hex(record.ExceptionInformation[1]).text("\n");
    } else {
      out.text("address: ").hex(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
      out.text("\n");
    }
    if (dumped) {
      char narrow[64];
      const int bytes =
          ::WideCharToMultiByte(CP_UTF8, 0, stem, -1, narrow, sizeof(narrow), nullptr, nullptr);
      // bytes counts the terminating NUL, hence the minus one.
      if (bytes > 1)
        out.text("minidump: ").text(narrow, static_cast<std::size_t>(bytes - 1)).text(".dmp\n");
    }
    write_frames(out, *pointers->ContextRecord);
  }
  ::FlushFileBuffers(file.get());
  // Closed before the move, so the report appears under its final name only once complete.
  static_cast<void>(file.close());
  ::MoveFileExW(temporary, report_path, MOVEFILE_REPLACE_EXISTING);
  // The process ends with the exception's code, as an unhandled exception ends it, but without
  // an error-reporting dialog or a debugger on the logon screen.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Every size is checked before a global is touched, so a refused setup leaves the previous one in
// place; a later call replaces g_prepared but installs the filter only once.
bool install_crash_handler(const CrashHandlerSetup& setup) {
  const std::wstring dir = setup.report_dir.wstring();
  const std::string header = std::string(REPORT_FIRST_LINE) + "\nrelease: " + setup.release +
                             "\nprocess: " + setup.process_type + "\nplatform: windows\n";
  if (dir.size() + 64 >= PATH_CHARS || header.size() >= sizeof(g_prepared.header))
    return false;
  Prepared prepared;
  std::wmemcpy(prepared.report_dir, dir.c_str(), dir.size() + 1);
  std::memcpy(prepared.header, header.data(), header.size());
  prepared.header_length = header.size();
  g_prepared = prepared;
  // exchange lets only the first installation record the previous filter, so a repeated call
  // cannot store our own filter as the one to restore.
  if (!g_installed.exchange(true))
    g_previous = ::SetUnhandledExceptionFilter(on_unhandled_exception);
  return true;
}

void uninstall_crash_handler() {
  // Leaves g_prepared as it is; a later install overwrites it.
  if (g_installed.exchange(false))
    ::SetUnhandledExceptionFilter(g_previous);
}

}  // namespace vt::platform
