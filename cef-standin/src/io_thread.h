// The stand-in's IO thread: a real thread running its own task queue from start() to stop().
#pragma once

#include <thread>
#include <vector>

#include "task_queue.h"

namespace vt::standin {

class IoThread {
 public:
  IoThread();  // starts the thread
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  ~IoThread();  // stops it (see stop())

  std::thread::id id() const { return id_; }
  bool post(Closure& task, std::chrono::milliseconds delay) { return queue_.post(task, delay); }

  // Lets the running task finish, joins the thread and returns the tasks that never ran.
  [[nodiscard]] std::vector<Closure> stop();

 private:
  TaskQueue queue_;
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace vt::standin
