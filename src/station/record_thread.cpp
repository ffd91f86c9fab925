/*
 * Runs queued disk work on one background thread. Write and Post push a job under the mutex and
 * wake Run, which pops the oldest, does it with the lock released and then raises the finished
 * count. Flush compares that count with the queued one, which works because jobs finish in the
 * order they were queued.
 */
#include "station/record_thread.h"

#include <string>
#include <utility>

#include "messaging/file_service.h"

namespace dalmire {

RecordThread::RecordThread(std::function<void(std::string_view)> tell)
    : tell_(std::move(tell)), thread_([this] { Run(); }) {}

RecordThread::~RecordThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void RecordThread::Write(RecordFile file) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(file), {}});
    ++queued_;
  }
  wake_.notify_one();
}

void RecordThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({{}, std::move(job)});
    ++queued_;
  }
  wake_.notify_one();
}

void RecordThread::Flush() {
  std::unique_lock lock(mutex_);
  // Fixed at entry, so jobs queued while waiting don't prolong the wait: with 5 queued and 3
  // finished, it returns after two more.
  const std::uint64_t target = queued_;
  done_.wait(lock, [&] { return finished_ >= target; });
}

void RecordThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    // Stopping still writes whatever was queued.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (job.run) {
      job.run();
    } else if (!WriteRecordFile(job.file)) {
      tell_("\n" + WriteErrorText(job.file.name));
    }
    job = {};  // the record's memory goes back outside the lock
    lock.lock();
    ++finished_;
    done_.notify_all();
  }
}

}  // namespace dalmire
