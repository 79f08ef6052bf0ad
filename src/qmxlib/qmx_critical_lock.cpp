// QMXCriticalLock over a recursive mutex.
#include "qmxlib/qmx_critical_lock.h"

QMXCriticalLock::~QMXCriticalLock() {
  // Wait for a thread that still holds the lock; a mutex must not be destroyed while held.
  section.lock();
  section.unlock();
}

void QMXCriticalLock::Lock() {
  section.lock();
  depth.fetch_add(1);
}

void QMXCriticalLock::Unlock() {
  depth.fetch_sub(1);
  section.unlock();
}
