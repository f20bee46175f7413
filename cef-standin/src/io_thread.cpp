#include "io_thread.h"

namespace vt::standin {

IoThread::IoThread() {
  queue_.open();
  thread_ = std::thread([this] { queue_.run(); });
  id_ = thread_.get_id();
}

IoThread::~IoThread() {
  // Pending tasks are destroyed here, on the stopping thread.
  auto pending = stop();
}

std::vector<Closure> IoThread::stop() {
  if (!thread_.joinable()) {
    return {};
  }
  queue_.quit();
  thread_.join();
  return queue_.close();
}

}  // namespace vt::standin
