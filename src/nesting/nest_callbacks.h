// The callbacks every long engine operation takes: status text, progress and a stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Shows a status text (UTF-8).
using StatusCallback = std::function<void(const std::string& text)>;
// Shows progress: position of maximum.
using ProgressCallback = std::function<void(int position, int maximum)>;
// A byte owned by the caller; nonzero asks the operation to stop as soon as possible.
// The engine only reads it. Null means "never stop".
using StopFlag = const std::atomic<std::uint8_t>*;

inline bool IsStopped(StopFlag flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed) != 0;
}

// Selection filter of placed-part operations.
enum SelectionFilter : int {
  FilterAll = 0,
  FilterSelected = 1,
  FilterUnselected = 2,
};
