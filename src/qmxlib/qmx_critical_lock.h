// QMXCriticalLock: the re-entrant lock that guards the nesting engine's shared lists.
#pragma once

#include <atomic>
#include <mutex>

class QMXCriticalLock {
 public:
  QMXCriticalLock() = default;
  // Waits until no thread holds the lock any more.
  ~QMXCriticalLock();
  QMXCriticalLock(const QMXCriticalLock&) = delete;
  QMXCriticalLock& operator=(const QMXCriticalLock&) = delete;

  // Re-entrant for the holding thread; every Lock needs one Unlock.
  void Lock();
  void Unlock();
  // Number of Lock calls not yet matched by Unlock (meaningful for the holding thread).
  int Depth() const { return depth.load(); }

  // Locks for the lifetime of the guard.
  class Guard {
   public:
    explicit Guard(QMXCriticalLock& lock) : lock_(lock) { lock_.Lock(); }
    ~Guard() { lock_.Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    QMXCriticalLock& lock_;
  };

 private:
  std::recursive_mutex section;
  std::atomic<int> depth{0};
};
