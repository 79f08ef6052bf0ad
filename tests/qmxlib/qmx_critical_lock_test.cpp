// QMXCriticalLock: re-entrancy and exclusion between threads.
#include "qmxlib/qmx_critical_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Checks a recursive lock: the holding thread may lock again, each Lock needs its own Unlock, and
// another thread gets in only at depth zero. A Guard holds the lock for its scope, and destroying
// the lock waits for a holder.
TEST(QMXCriticalLock, ReentrantForTheHoldingThread) {
  QMXCriticalLock lock;
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.Depth(), 2);
  lock.Unlock();
  EXPECT_EQ(lock.Depth(), 1);
  lock.Unlock();
  EXPECT_EQ(lock.Depth(), 0);
}

TEST(QMXCriticalLock, ExcludesOtherThreadUntilFullyReleased) {
  QMXCriticalLock lock;
  std::atomic<bool> entered{false};
  lock.Lock();
  lock.Lock();
  std::thread other([&] {
    QMXCriticalLock::Guard guard(lock);
    entered = true;
  });
  lock.Unlock();  // still held once
  // Gives the other thread time to reach the lock; otherwise `entered` could be false merely
  // because it had not started.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(QMXCriticalLock, SerialisesCounterUpdates) {
  QMXCriticalLock lock;
  long counter = 0;  // deliberately not atomic: the lock must protect it
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      QMXCriticalLock::Guard outer(lock);
      QMXCriticalLock::Guard inner(lock);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}

TEST(QMXCriticalLock, DestructionWaitsForHolder) {
  auto* lock = new QMXCriticalLock;
  std::atomic<bool> held{false}, released{false};
  std::thread holder([lock, &held, &released] {
    lock->Lock();
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    lock->Unlock();
  });
  while (!held) std::this_thread::yield();
  delete lock;
  // The holder sets this just before Unlock, so finding it true after the delete shows that the
  // destructor waited.
  EXPECT_TRUE(released.load());
  holder.join();
}

}  // namespace
