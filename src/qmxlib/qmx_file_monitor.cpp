// QMXFileMonitor: write time and size of one remembered file.
#include "qmxlib/qmx_file_monitor.h"

#include <filesystem>
#include <system_error>

// Tells whether a file changed by comparing its current write time and size with a remembered
// pair. Attributes reads both for either caller and fills its outputs only on success. HasChanged
// leaves the stored pair alone, so the same difference is reported again until Remember runs anew.
bool QMXFileMonitor::Attributes(const std::string& fileName, std::int64_t& time,
                                std::int64_t& bytes) {
  std::error_code ec;
  const std::filesystem::path p(fileName);
  const auto status = std::filesystem::status(p, ec);
  if (ec || !std::filesystem::exists(status)) return false;
  const auto stamp = std::filesystem::last_write_time(p, ec);
  if (ec) return false;
  std::uintmax_t n = 0;
  // Only a regular file is asked for its size; a folder keeps 0 and still succeeds.
  if (std::filesystem::is_regular_file(status)) {
    n = std::filesystem::file_size(p, ec);
    if (ec) return false;
  }
  time = static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count());
  bytes = static_cast<std::int64_t>(n);
  return true;
}

bool QMXFileMonitor::Remember(const std::string& fileName) {
  std::int64_t t = 0, n = 0;
  if (fileName.empty() || !Attributes(fileName, t, n)) {
    path.clear();
    valid = false;
    return false;
  }
  path = fileName;
  writeTime = t;
  size = n;
  valid = true;
  return true;
}

bool QMXFileMonitor::HasChanged() const {
  if (!valid) return false;
  std::int64_t t = 0, n = 0;
  if (!Attributes(path, t, n)) return false;
  return t != writeTime || n != size;
}
