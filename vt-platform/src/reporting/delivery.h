// Sends queued reports as envelopes over HTTPS, the server's certificate verified, on a thread
// of its own; what could not be sent stays queued for the next start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/expected.h"
#include "reporting/envelope.h"
#include "reporting/envelope_client.h"
#include "reporting/report_queue.h"

namespace vt::platform {

// How long closing the reporting guard waits for reports still being sent.
inline constexpr std::chrono::milliseconds REPORT_SHUTDOWN_TIME{2000};

// Sends every pending report, oldest first: sent ones (2xx) are removed, a report that is not
// one is removed, failures are counted on the report and it stays. Stops at the first failure
// to reach the server. Returns the number sent.
std::size_t deliver_pending(const ReportQueue& queue, const Dsn& dsn, EnvelopeClient& client);

class Delivery {
 public:
  Delivery(ReportQueue queue, Dsn dsn, std::unique_ptr<EnvelopeClient> client);
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Sends what is queued now, then again at every wake().
  void start();
  void wake();
  // Sends what is still queued within `time`, then cuts what is under way and stops.
  void finish_within(std::chrono::milliseconds time);

 private:
  void run();

  ReportQueue queue_;
  Dsn dsn_;
  std::unique_ptr<EnvelopeClient> client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool work_ = true;
  bool finishing_ = false;
  bool idle_ = false;
  std::thread thread_;
};

}  // namespace vt::platform
