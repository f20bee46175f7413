/*
 * Holds the process-wide logging state in three atomics and routes each record from the facade to
 * the installed Logger. A record is first checked against the maximum level with a relaxed load,
 * and then against the logger's own filter in enabled, before any formatting happens. write
 * repeats the level check and hands the logger a Record: a view of the caller's text when it needs
 * no change, otherwise a shown copy. set_logger installs at most once, guarded by g_installed,
 * while tests swap g_logger through exchange_logger_for_testing without touching that flag.
 */
#include "log/log.h"

#include <atomic>
#include <string>

#include "base/shown_text.h"
#include "log/logger.h"

namespace vt::log {
namespace {

std::atomic<LevelFilter> g_max_level{LevelFilter::Off};
std::atomic<Logger*> g_logger{nullptr};
std::atomic<bool> g_installed{false};

}  // namespace

bool set_logger(std::unique_ptr<Logger> logger) noexcept {
  bool expected = false;
  // A null logger returns before the exchange, so g_installed stays false and a later call can
  // still install one; when several threads race, only one compare_exchange succeeds and the
  // losers' loggers are destroyed on return.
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
  // The acquire load pairs with the release store in set_logger, so a thread that sees the pointer
  // also sees the fully built logger.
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
  // The common case passes the caller's text straight through as a view, with no allocation and no
  // copy.
  if (message.size() <= MAX_RECORD_MESSAGE && !vt::shown_text::needs_escaping(message)) {
    logger->log(Record{level, target, message, where});
    return;
  }
  // Building the shown copy allocates and may throw; the catch replaces the record with a fixed
  // text, so the caller still never sees an exception.
  try {
    const std::string shown = vt::shown_text::shown(message, MAX_RECORD_MESSAGE);
    logger->log(Record{level, target, shown, where});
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

// Goes back through write, so the maximum level and the installed logger still decide whether the
// replacement text is written.
void write_format_failure(Level level, std::string_view target) noexcept {
  write(level, target, "(log record could not be formatted)");
}

Logger* exchange_logger_for_testing(Logger* logger) noexcept {
  return g_logger.exchange(logger, std::memory_order_acq_rel);
}

}  // namespace detail
}  // namespace vt::log
