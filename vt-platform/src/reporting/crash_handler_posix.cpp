#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/unique_fd.h"
#include "reporting/crash_handler.h"
#include "reporting/crash_writer.h"
#include "reporting/report_text.h"

namespace vt::platform {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t MAX_FRAMES = 64;
constexpr std::size_t ALT_STACK_SIZE = 64 * 1024;
constexpr std::size_t MAPS_SIZE = 512 * 1024;

// Everything the handler reads, written before it is installed.
struct Prepared {
  char header[4096] = {};  // the lines from "release:" to "build_id:"
  std::size_t header_length = 0;
};

Prepared g_prepared;
// The report folder, opened at install: the handler writes relative to it, so a folder swapped
// for a link afterwards is never followed. Its number never changes once set (a new opening
// takes its place with dup3), because a handler may be using it at any moment; held until
// uninstall_crash_handler.
std::atomic<int> g_report_dir{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");
std::atomic<bool> g_installed{false};
std::atomic<long> g_handling_thread{0};
struct sigaction g_previous[std::size(FATAL_SIGNALS)];
alignas(16) char g_alt_stack[ALT_STACK_SIZE];
char g_maps[MAPS_SIZE];

// write(2) until done, as far as the file takes it.
void write_all(int fd, const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

auto fd_sink(int fd) {
  return [fd](const char* data, std::size_t length) { write_all(fd, data, length); };
}
using ReportWriter = CrashWriter<decltype(fd_sink(0))>;

// Copies `parts` into `out` (NUL-terminated); false when they do not fit.
bool join(char* out, std::size_t size, std::initializer_list<const char*> parts) {
  std::size_t used = 0;
  for (const char* part : parts) {
    const std::size_t length = std::strlen(part);
    if (used + length + 1 > size)
      return false;
    std::memcpy(out + used, part, length);
    used += length;
  }
  out[used] = '\0';
  return true;
}

void decimal_text(std::uint64_t value, char (&out)[24]) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::size_t i = 0;
  while (n > 0)
    out[i++] = digits[--n];
  out[i] = '\0';
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "SIGNAL";
  }
}

struct Frames {
  std::uintptr_t addresses[MAX_FRAMES];
  std::size_t count = 0;
  std::uintptr_t fault_pc = 0;
  bool reached_fault = false;
};

// The unwinder walks from the handler through the signal frame into the crashed code; the
// handler's own frames, above the faulting instruction, are left out.
_Unwind_Reason_Code collect_frame(_Unwind_Context* context, void* data) {
  auto& frames = *static_cast<Frames*>(data);
  int before_instruction = 0;
  const std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (pc == 0)
    return _URC_END_OF_STACK;
  if (!frames.reached_fault) {
    if (pc != frames.fault_pc)
      return _URC_NO_REASON;
    frames.reached_fault = true;
  }
  frames.addresses[frames.count++] = pc;
  return frames.count == MAX_FRAMES ? _URC_END_OF_STACK : _URC_NO_REASON;
}

std::uint64_t parse_hex(const char*& p, const char* end) {
  std::uint64_t value = 0;
  while (p < end) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    ++p;
  }
  return value;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct Mapping {
  std::uint64_t start = 0, end = 0, offset = 0;
  bool executable = false;
  const char* path = nullptr;
  std::size_t path_length = 0;
};

bool parse_mapping(const char* line, const char* line_end, Mapping& m) {
  const char* p = line;
  m.start = parse_hex(p, line_end);
  if (p == line_end || *p++ != '-')
    return false;
  m.end = parse_hex(p, line_end);
  if (line_end - p < 6 || *p++ != ' ')
    return false;
  m.executable = p[2] == 'x';
  p += 5;
  m.offset = parse_hex(p, line_end);
  // Skip dev and inode to the path, if any.
  for (int field = 0; field < 2; ++field) {
    while (p < line_end && *p == ' ')
      ++p;
    while (p < line_end && *p != ' ')
      ++p;
  }
  while (p < line_end && *p == ' ')
    ++p;
  m.path = p;
  m.path_length = static_cast<std::size_t>(line_end - p);
  return true;
}

std::size_t read_maps() {
  const vt::UniqueFd fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
  if (!fd)
    return 0;
  std::size_t used = 0;
  while (used < sizeof(g_maps)) {
    const ssize_t n = ::read(fd.get(), g_maps + used, sizeof(g_maps) - used);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    used += static_cast<std::size_t>(n);
  }
  return used;
}

void write_frame(ReportWriter& out, std::uintptr_t pc, std::size_t maps_length) {
  out.text("frame: ").hex(pc);
  const char* p = g_maps;
  const char* const end = g_maps + maps_length;
  while (p < end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (line_end == nullptr)
      line_end = end;
    Mapping m;
    if (parse_mapping(p, line_end, m) && m.executable && pc >= m.start && pc < m.end &&
        m.path_length > 0) {
      out.text(" ").text(m.path, m.path_length).text(" ").hex(pc - m.start + m.offset);
      break;
    }
    p = line_end + 1;
  }
  out.text("\n");
}

void write_report(int signal_number, const siginfo_t* info, const ucontext_t* context) {
  const int dir = g_report_dir.load();
  if (dir < 0)
    return;
  char pid_text[24];
  decimal_text(static_cast<std::uint64_t>(::getpid()), pid_text);
  char time_text[24];
  decimal_text(static_cast<std::uint64_t>(::time(nullptr)), time_text);
  char temporary[64];
  char final_name[64];
  if (!join(temporary, sizeof temporary, {".crash-", pid_text, ".tmp"}) ||
      !join(final_name, sizeof final_name, {"crash-", time_text, "-", pid_text, ".report"})) {
    return;
  }
  ::unlinkat(dir, temporary, 0);
  vt::UniqueFd fd(
      ::openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd)
    return;
  {
    ReportWriter out(fd_sink(fd.get()));
    out.text(g_prepared.header, g_prepared.header_length);
    out.text("time: ").text(time_text).text("\npid: ").text(pid_text);
    out.text("\ntid: ").decimal(::syscall(SYS_gettid)).text("\n");
    out.text("signal: ").decimal(signal_number).text(" ").text(signal_name(signal_number));
    out.text("\ncode: ").decimal(info->si_code).text("\n");
    if (signal_number != SIGABRT && signal_number != SIGTRAP)
      out.text("address: ").hex(reinterpret_cast<std::uintptr_t>(info->si_addr)).text("\n");

    Frames frames;
#if defined(__x86_64__)
    frames.fault_pc = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    frames.fault_pc = static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#endif
    _Unwind_Backtrace(collect_frame, &frames);
    if (!frames.reached_fault) {
      // An unwinder that cannot cross the signal frame: at least the faulting instruction.
      frames.count = 0;
      if (frames.fault_pc != 0)
        frames.addresses[frames.count++] = frames.fault_pc;
    }
    const std::size_t maps_length = read_maps();
    for (std::size_t i = 0; i < frames.count; ++i)
      write_frame(out, frames.addresses[i], maps_length);
  }
  ::fsync(fd.get());
  static_cast<void>(fd.close());
  ::renameat(dir, temporary, dir, final_name);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const long thread = ::syscall(SYS_gettid);
  long expected = 0;
  if (!g_handling_thread.compare_exchange_strong(expected, thread)) {
    if (expected != thread) {
      // Another thread is writing its report and then ends the process.
      for (;;)
        ::pause();
    }
    // This thread failed inside the handler: die without a second report.
  } else {
    write_report(signal_number, info, static_cast<const ucontext_t*>(context));
  }
  // Die as the process would have without us: the default action, by the same signal.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  if (info->si_code <= 0 || signal_number == SIGABRT) {
    // Sent (kill, raise, abort): returning would not repeat it, so send it again.
    ::syscall(SYS_tgkill, ::getpid(), thread, signal_number);
  }
  errno = saved_errno;
  // Returning re-runs a faulting instruction, now under the default action.
}

// Opens the report folder for the handler; a folder that cannot be opened now (not made yet,
// or a link) leaves what was opened before.
void open_report_dir(const std::filesystem::path& path) {
  const int opened = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0)
    return;
  int current = -1;
  if (g_report_dir.compare_exchange_strong(current, opened))
    return;
  // Another folder under the number the handler may be reading this moment.
  ::dup3(opened, current, O_CLOEXEC);
  ::close(opened);
}

bool prepare(const CrashHandlerSetup& setup) {
  Prepared prepared;
  std::string header = std::string(REPORT_FIRST_LINE) + "\nrelease: " + setup.release +
                       "\nprocess: " + setup.process_type + "\nplatform: linux\n";
  // The main program's build id, from its note in memory.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto& text = *static_cast<std::string*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_NOTE)
            continue;
          const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
          const auto* const end = p + segment.p_memsz;
          while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* name = p + sizeof(ElfW(Nhdr));
            const unsigned char* desc = name + ((note->n_namesz + 3) & ~3U);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
              text += "build_id: ";
              for (std::size_t b = 0; b < note->n_descsz; ++b) {
                text += "0123456789abcdef"[desc[b] >> 4];
                text += "0123456789abcdef"[desc[b] & 0xF];
              }
              text += '\n';
              return 1;
            }
            p = desc + ((note->n_descsz + 3) & ~3U);
          }
        }
        return 1;  // the first object is the main program: stop there
      },
      &header);
  if (header.size() >= sizeof(prepared.header))
    return false;
  std::memcpy(prepared.header, header.data(), header.size());
  prepared.header_length = header.size();
  // Not while a handler could be reading it: handlers are installed after, or already were
  // with the same layout (a replaced setup may mix only if a crash races the replacement).
  g_prepared = prepared;
  open_report_dir(setup.report_dir);
  return true;
}

}  // namespace

bool install_crash_handler(const CrashHandlerSetup& setup) {
  if (!prepare(setup))
    return false;
  if (g_installed.exchange(true))
    return true;
  // Load the unwinder now: its first use may allocate and load libgcc_s.
  Frames warm_up;
  _Unwind_Backtrace(collect_frame, &warm_up);

  stack_t alt_stack = {};
  alt_stack.ss_sp = g_alt_stack;
  alt_stack.ss_size = sizeof(g_alt_stack);
  ::sigaltstack(&alt_stack, nullptr);  // the installing thread's; others use their own stacks

  struct sigaction action = {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : FATAL_SIGNALS)
    sigaddset(&action.sa_mask, signal_number);
  bool all = true;
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
    all = ::sigaction(FATAL_SIGNALS[i], &action, &g_previous[i]) == 0 && all;
  return all;
}

void uninstall_crash_handler() {
  if (!g_installed.exchange(false))
    return;
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
    ::sigaction(FATAL_SIGNALS[i], &g_previous[i], nullptr);
  if (const int dir = g_report_dir.exchange(-1); dir >= 0)
    ::close(dir);
}

}  // namespace vt::platform
