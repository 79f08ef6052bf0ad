// QMXFileMonitor: remembers a file's last write time and size so that an unchanged file need
// not be read again.
#pragma once

#include <cstdint>
#include <string>

class QMXFileMonitor {
public:
  std::string path;
  std::int64_t writeTime = 0;  // nanoseconds of the file clock
  std::int64_t size = 0;
  bool valid = false;

  // Stores the file's path, write time and size; false (and path emptied, not valid) when the
  // file's attributes cannot be read.
  bool Remember(const std::string& fileName);
  // True when a remembered file can be read now and its write time or size differ from the
  // remembered ones; false otherwise, also when the file cannot be read any more.
  bool HasChanged() const;

  // The write time and size of a file; false when they cannot be read.
  static bool Attributes(const std::string& fileName, std::int64_t& time, std::int64_t& bytes);
};
