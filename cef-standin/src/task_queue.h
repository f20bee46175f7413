// The task queue of one stand-in thread (UI or IO). Tasks run in order of their due time on
// the steady clock; tasks due at the same instant run in posting order. Posting is safe from
// any thread; running happens on the queue's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vt::standin {

using Closure = std::move_only_function<void()>;
using Clock = std::chrono::steady_clock;

class TaskQueue {
 public:
  TaskQueue() = default;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Accepts tasks from now on and forgets an earlier quit request.
  void open();
  // Stops accepting tasks and returns those still pending, for the caller to destroy outside
  // the queue's lock (their destructors may call back into the stand-in).
  [[nodiscard]] std::vector<Closure> close();

  // Returns false (and destroys nothing: `task` is handed back through the return path of the
  // caller) when the queue is closed.
  bool post(Closure& task, std::chrono::milliseconds delay);

  // Runs tasks until quit() (checked between tasks); waits while none is due.
  void run();
  // Runs the tasks that are due now, without waiting.
  void run_due();
  // Makes run() return before the next task. Sticky until run() has returned or open().
  void quit();

  bool running() const;

 private:
  struct Item {
    Clock::time_point due;
    std::uint64_t sequence;
    Closure task;
  };
  // Heap order: the earliest due, then the lowest sequence, on top.
  static bool later(const Item& a, const Item& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
  }
  // Removes and returns the next due task, waiting for it when `wait`; empty when quit (or,
  // without `wait`, when nothing is due).
  Closure take_next(bool wait);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Item> heap_;
  std::uint64_t next_sequence_ = 0;
  bool open_ = false;
  bool quit_ = false;
  bool running_ = false;
};

}  // namespace vt::standin
