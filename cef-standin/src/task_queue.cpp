/*
 * Implements TaskQueue as a binary heap under one mutex, ordered by `later` so the earliest due
 * task, then the lowest sequence, sits at the front. post pushes an item and wakes a waiter, run
 * and run_due pop and execute tasks with the lock released, and quit and close stop running and
 * accepting respectively. open must come before any post succeeds.
 */
#include "task_queue.h"

#include <algorithm>
#include <utility>

namespace vt::standin {

void TaskQueue::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  quit_ = false;
}

std::vector<Closure> TaskQueue::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  std::vector<Closure> pending;
  pending.reserve(heap_.size());
  // In the order they would have run, so releases happen in a predictable order.
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), &TaskQueue::later);
    pending.push_back(std::move(heap_.back().task));
    heap_.pop_back();
  }
  return pending;
}

bool TaskQueue::post(Closure& task, std::chrono::milliseconds delay) {
  // The due time is taken before locking; a negative delay is clamped to zero, so that task runs
  // as soon as the tasks already due allow.
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    // `task` is moved only after this check, so on refusal the caller still holds it.
    if (!open_) {
      return false;
    }
    heap_.push_back(Item{now + std::max(delay, std::chrono::milliseconds(0)), next_sequence_++,
                         std::move(task)});
    std::push_heap(heap_.begin(), heap_.end(), &TaskQueue::later);
  }
  wake_.notify_one();
  return true;
}

Closure TaskQueue::take_next(bool wait) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Quit is checked before the heap, so a pending quit wins over tasks already due.
    if (quit_) {
      return {};
    }
    const auto now = Clock::now();
    if (!heap_.empty() && heap_.front().due <= now) {
      std::pop_heap(heap_.begin(), heap_.end(), &TaskQueue::later);
      Closure task = std::move(heap_.back().task);
      heap_.pop_back();
      return task;
    }
    if (!wait) {
      return {};
    }
    if (heap_.empty()) {
      wake_.wait(lock);
    } else {
      // A copy: posts while we wait may move the heap's storage.
      const Clock::time_point due = heap_.front().due;
      wake_.wait_until(lock, due);
    }
  }
}

void TaskQueue::run() {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  // take_next returns with the lock released, so each task runs unlocked and may post more work.
  while (Closure task = take_next(/*wait=*/true)) {
    task();
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  quit_ = false;
}

void TaskQueue::run_due() {
  // Only what is due when we start: tasks posted meanwhile wait for the next call.
  const auto start = Clock::now();
  for (;;) {
    Closure task;
    {
      std::lock_guard lock(mutex_);
      if (heap_.empty() || heap_.front().due > start) {
        return;
      }
      std::pop_heap(heap_.begin(), heap_.end(), &TaskQueue::later);
      task = std::move(heap_.back().task);
      heap_.pop_back();
    }
    task();
  }
}

void TaskQueue::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool TaskQueue::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vt::standin
