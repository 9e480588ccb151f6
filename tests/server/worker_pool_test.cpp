// The drawing threads: every job runs once, the queue refuses what it cannot hold, clients take turns,
// and a pool that ends finishes the job it runs and drops those still waiting. Run under
// ThreadSanitizer (label threads).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/worker_pool.h"

namespace {

using kirune::serve::WorkerPool;

// A door the jobs wait at until the test opens it, so that the test knows what is queued.
class Door {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void passThrough() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Until `n` jobs wait at the door.
  void awaitWaiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// What the jobs did, in order.
class Record {
 public:
  void add(const std::string& what) {
    {
      const std::lock_guard lock(mutex_);
      done_.push_back(what);
    }
    changed_.notify_all();
  }
  std::vector<std::string> awaitCount(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.size() >= n; });
    return done_;
  }
  std::vector<std::string> now() {
    const std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> done_;
};

TEST(WorkerPool, EveryJobRunsOnceOnSomeWorker) {
  std::atomic<int> runs{0};
  Record record;
  {
    WorkerPool pool(3, 64, 2);
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(pool.trySubmit("client" + std::to_string(i % 5), 1 + i % 3, [&, i] {
        ++runs;
        record.add(std::to_string(i));
      }));
    }
    EXPECT_EQ(record.awaitCount(40).size(), 40U);
  }
  EXPECT_EQ(runs.load(), 40);
}

TEST(WorkerPool, AFullQueueRefusesAtOnceAndTakesJobsAgainOnceThereIsRoom) {
  Door door;
  Record record;
  WorkerPool pool(1, 2, 2);
  ASSERT_TRUE(pool.trySubmit("a", 1, [&] {
    door.passThrough();
    record.add("running");
  }));
  door.awaitWaiting(1);  // the worker holds the first job: the queue is empty again
  EXPECT_TRUE(pool.trySubmit("a", 1, [&] { record.add("queued 1"); }));
  EXPECT_TRUE(pool.trySubmit("b", 1, [&] { record.add("queued 2"); }));
  EXPECT_FALSE(pool.trySubmit("c", 1, [&] { record.add("refused"); }));
  door.open();
  const auto done = record.awaitCount(3);
  EXPECT_EQ(done, (std::vector<std::string>{"running", "queued 1", "queued 2"}));
  EXPECT_TRUE(pool.trySubmit("c", 1, [&] { record.add("later"); }));
  EXPECT_EQ(record.awaitCount(4).back(), "later");
}

TEST(WorkerPool, ClientsTakeTurnsWeighedByPages) {
  Door door;
  Record record;
  WorkerPool pool(1, 64, 2);
  ASSERT_TRUE(pool.trySubmit("blocker", 1, [&] { door.passThrough(); }));
  door.awaitWaiting(1);
  // A hundred-page request first, then one-page requests of two others: they need not wait for it.
  ASSERT_TRUE(pool.trySubmit("big", 100, [&] { record.add("big"); }));
  ASSERT_TRUE(pool.trySubmit("big", 1, [&] { record.add("big 2"); }));
  ASSERT_TRUE(pool.trySubmit("small", 1, [&] { record.add("small"); }));
  ASSERT_TRUE(pool.trySubmit("other", 1, [&] { record.add("other"); }));
  door.open();
  const auto done = record.awaitCount(4);
  const auto at = [&](const std::string& what) {
    return std::find(done.begin(), done.end(), what) - done.begin();
  };
  EXPECT_LT(at("small"), at("big"));
  EXPECT_LT(at("other"), at("big"));
  EXPECT_LT(at("big"), at("big 2"));
}

TEST(WorkerPool, EndingFinishesTheRunningJobAndDropsTheWaitingOnes) {
  Door door;
  Record record;
  std::optional<WorkerPool> pool(std::in_place, 1, 8, 2);
  ASSERT_TRUE(pool->trySubmit("a", 1, [&] {
    door.passThrough();
    record.add("running");
  }));
  door.awaitWaiting(1);
  // The running job goes on only once the waiting one is dropped, which only the pool's end does.
  std::shared_ptr<void> dropped(nullptr, [&](void*) { door.open(); });
  ASSERT_TRUE(pool->trySubmit("b", 1, [&, dropped] { record.add("waiting"); }));
  dropped.reset();
  pool.reset();
  EXPECT_EQ(record.now(), std::vector<std::string>{"running"});
}

}  // namespace
