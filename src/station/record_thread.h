// The station's file writer for the receive path: tone records and listing rewrites handed
// over on the receive audio thread are written here, on a thread of their own, in the order
// they came, so the receive thread never waits on a disk or on a lock held across one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "messaging/record_writer.h"

namespace dalmire {

class RecordThread final : public RecordWriter {
 public:
  // `tell` shows a failure's text in the directed pane; it is called on the writer's
  // thread, so it must be safe there (the panes' request queue is).
  explicit RecordThread(std::function<void(std::string_view)> tell);
  // Writes everything still queued, then ends the thread.
  ~RecordThread() override;
  RecordThread(const RecordThread&) = delete;
  RecordThread& operator=(const RecordThread&) = delete;

  // Queues the record and returns; only a short lock is taken.
  void Write(RecordFile file) override;
  // Queues other disk work (a listing rewrite) in the same order.
  void Post(std::function<void()> job);
  // Returns once every record queued before the call is written, or its failure told.
  void Flush() override;

 private:
  void Run();

  std::function<void(std::string_view)> tell_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  struct Job {
    RecordFile file;
    std::function<void()> run;  // set for posted work, instead of a record
  };
  std::deque<Job> queue_;
  std::uint64_t queued_ = 0;
  std::uint64_t finished_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace dalmire
