#include "log/log.h"

#include <atomic>
#include <string>

#include "log/logger.h"

namespace vt::log {
namespace {

// C0 controls and DEL, and the C1 controls U+0080..U+009F (C2 80..C2 9F in UTF-8), which a
// terminal would act on as well.
bool is_c0_or_del(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}
bool is_c1_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::atomic<LevelFilter> g_max_level{LevelFilter::Off};
std::atomic<Logger*> g_logger{nullptr};
std::atomic<bool> g_installed{false};

}  // namespace

bool has_control_characters(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_c0_or_del(static_cast<unsigned char>(text[i])) || is_c1_at(text, i))
      return true;
  }
  return false;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (is_c0_or_del(byte)) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (is_c1_at(text, i)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool set_logger(std::unique_ptr<Logger> logger) noexcept {
  bool expected = false;
  if (!logger || !g_installed.compare_exchange_strong(expected, true))
    return false;
  // Deliberately never freed: records may be written until the last instruction of the process.
  g_logger.store(logger.release(), std::memory_order_release);
  return true;
}

void set_max_level(LevelFilter filter) noexcept {
  g_max_level.store(filter, std::memory_order_relaxed);
}

LevelFilter max_level() noexcept {
  return g_max_level.load(std::memory_order_relaxed);
}

bool enabled(Level level, std::string_view target) noexcept {
  if (!passes(level, g_max_level.load(std::memory_order_relaxed)))
    return false;
  const Logger* logger = g_logger.load(std::memory_order_acquire);
  return logger != nullptr && logger->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message,
           CodeLocation where) noexcept {
  if (!passes(level, g_max_level.load(std::memory_order_relaxed)))
    return;
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr)
    return;
  if (!has_control_characters(message)) {
    logger->log(Record{level, target, message, where});
    return;
  }
  try {
    const std::string escaped = escape_control_characters(message);
    logger->log(Record{level, target, escaped, where});
  } catch (...) {
    detail::write_format_failure(level, target);
  }
}

void flush() noexcept {
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger != nullptr)
    logger->flush();
}

namespace detail {

void write_format_failure(Level level, std::string_view target) noexcept {
  write(level, target, "(log record could not be formatted)");
}

Logger* exchange_logger_for_testing(Logger* logger) noexcept {
  return g_logger.exchange(logger, std::memory_order_acq_rel);
}

}  // namespace detail
}  // namespace vt::log
