/*
 * Drains a report queue by posting each report as an envelope, on a worker thread that a mutex and
 * a condition variable coordinate. deliver_pending reads, parses and posts each report, then
 * either removes it or counts a failed attempt on it. The worker runs a drain whenever work_ is
 * set; work_ starts set, so start() alone triggers the first pass. finish_within sets finishing_,
 * waits for the worker to be idle with nothing to do, stops the client if that wait runs out, and
 * joins the thread.
 */
#include "reporting/delivery.h"

#include <chrono>

#include "log/log.h"

namespace vt::platform {
namespace {

constexpr std::string_view TARGET = "vt_platform::reporting";

}  // namespace

std::size_t deliver_pending(const ReportQueue& queue, const Dsn& dsn, EnvelopeClient& client) {
  std::size_t sent = 0;
  for (const QueuedReport& queued : queue.pending()) {
    const std::string name = queued.path.filename().string();
    const auto text = queue.read(queued);
    if (!text) {
      VT_WARN(TARGET, "removed {}: {}", name, text.error());
      queue.remove(queued);
      continue;
    }
    const auto report = parse_report(*text);
    if (!report) {
      VT_WARN(TARGET, "removed {}: not an error report", name);
      queue.remove(queued);
      continue;
    }
    // The time is taken per report, just before its post, so each envelope's sent_at is when that
    // envelope left and not when the loop began.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const auto status = client.post(make_envelope(*report, *text, dsn, now));
    // Only a status from 200 to 299 removes the report; a 4xx or 5xx is an answer, so it is
    // counted as a failed attempt and the loop goes on to the next report.
    if (status && *status >= 200 && *status < 300) {
      VT_INFO(TARGET, "sent error report {}", name);
      queue.remove(queued);
      ++sent;
      continue;
    }
    const std::string why = status ? fmt::format("HTTP status {}", *status) : status.error();
    VT_WARN(TARGET, "could not send error report {} to {}: {}", name, dsn.host, why);
    queue.count_failed_attempt(queued);
    if (!status)
      break;  // the server is out of reach: the others would fail the same way
  }
  return sent;
}

Delivery::Delivery(ReportQueue queue, Dsn dsn, std::unique_ptr<EnvelopeClient> client)
    : queue_(std::move(queue)), dsn_(std::move(dsn)), client_(std::move(client)) {}

Delivery::~Delivery() {
  finish_within(std::chrono::milliseconds(0));
}

void Delivery::start() {
  thread_ = std::thread([this] { run(); });
}

void Delivery::wake() {
  {
    const std::lock_guard lock(mutex_);
    work_ = true;
  }
  changed_.notify_all();
}

void Delivery::finish_within(std::chrono::milliseconds time) {
  if (!thread_.joinable())
    return;
  std::unique_lock lock(mutex_);
  finishing_ = true;
  changed_.notify_all();
  // Done when the thread has nothing left to send; otherwise cut the request under way.
  if (!changed_.wait_for(lock, time, [this] { return idle_ && !work_; })) {
    // With zero time, as the destructor passes, this branch runs unless the worker is already idle
    // with no work, so a post under way is cut at once; mutex_ is released around stop() so the
    // worker is not held up waiting for it.
    lock.unlock();
    client_->stop();
    lock.lock();
  }
  lock.unlock();
  thread_.join();
}

void Delivery::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // work_ is checked before finishing_, so a wake() that came before finish_within still gets
    // its pass, and the loop returns only once nothing is pending.
    if (work_) {
      work_ = false;
      idle_ = false;
      lock.unlock();
      // mutex_ is released during the drain so that wake() and finish_within can take it; a wake()
      // during a drain sets work_ again and causes one more pass.
      deliver_pending(queue_, dsn_, *client_);
      lock.lock();
      idle_ = true;
      changed_.notify_all();
      continue;
    }
    if (finishing_)
      return;
    changed_.wait(lock);
  }
}

}  // namespace vt::platform
