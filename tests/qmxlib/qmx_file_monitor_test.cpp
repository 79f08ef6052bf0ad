// QMXFileMonitor: remembering a file, noticing a new write time or size, vanished files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "../common/test_files.h"
#include "qmxlib/qmx_file_monitor.h"

namespace {

namespace fs = std::filesystem;

// Follows one file through a new time, a new size and its removal. Remember stores path, write
// time and size, HasChanged compares them with the disk, and a failed Remember empties the record.
TEST(QMXFileMonitor, RememberAndChanges) {
  testfiles::TempDir dir("file_monitor");
  const std::string path = dir.File("a.dxf");
  testfiles::WriteFile(path, "abc");
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(path, stamp);

  QMXFileMonitor m;
  EXPECT_FALSE(m.HasChanged());  // nothing remembered
  ASSERT_TRUE(m.Remember(path));
  EXPECT_EQ(m.size, 3);
  EXPECT_FALSE(m.HasChanged());

  fs::last_write_time(path, stamp + std::chrono::seconds(1));
  EXPECT_TRUE(m.HasChanged());
  ASSERT_TRUE(m.Remember(path));

  testfiles::WriteFile(path, "abcd");
  // Writing renewed the time, so it is set back to the remembered one. Only the size, now 4
  // instead of 3, can give the change away.
  fs::last_write_time(path, stamp + std::chrono::seconds(1));
  EXPECT_TRUE(m.HasChanged());  // same time, other size
  ASSERT_TRUE(m.Remember(path));

  fs::remove(path);
  EXPECT_FALSE(m.HasChanged());  // unreadable now
  EXPECT_FALSE(m.Remember(path));
  EXPECT_TRUE(m.path.empty());
  EXPECT_FALSE(m.valid);
  EXPECT_FALSE(m.Remember(""));
}

}  // namespace
