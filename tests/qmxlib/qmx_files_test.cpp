// Path splitting, sizes, permissions and temporary names.
#include "qmxlib/qmx_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

// Checks the file helpers: splitting paths, sizes, write permission, temporary names and replacing
// a file's content. The path rows are plain text and need no file on disk, while the other file
// tests work in a temporary folder of their own. Replacing is all or nothing: either the new
// content is in place, or the call fails and the old file is intact, with no scratch file left
// over.
struct PathCase {
  std::string path, folder, withoutExtension, nameWithExtension, extension, name;
};

TEST(PathFunctions, SplitUnixAndWindowsPaths) {
  // Slash, backslash and the drive colon all end the folder part, so "C:part.dxf" has the folder
  // "C:". The extension starts at the last dot of the name: a dot in a folder such as "/dir.d/"
  // does not count, nor does the leading one of ".profile".
  const PathCase cases[] = {
      {"C:\\a\\part.b.dxf", "C:\\a\\", "C:\\a\\part.b", "part.b.dxf", ".dxf", "part.b"},
      {"/home/op/nest.DXF", "/home/op/", "/home/op/nest", "nest.DXF", ".DXF", "nest"},
      {"part.dxf", "", "part", "part.dxf", ".dxf", "part"},
      {"/dir.d/noext", "/dir.d/", "/dir.d/noext", "noext", "", "noext"},
      {"/data/mixed\\sub/x.y", "/data/mixed\\sub/", "/data/mixed\\sub/x", "x.y", ".y", "x"},
      {"/home/op/.profile", "/home/op/", "/home/op/.profile", ".profile", "", ".profile"},
      {"/folder/", "/folder/", "/folder/", "", "", ""},
      {"C:part.dxf", "C:", "C:part", "part.dxf", ".dxf", "part"},
      {"", "", "", "", "", ""},
      {"name.", "", "name", "name.", ".", "name"},
  };
  // In each row folder plus full name gives the path again, and so does the path without extension
  // plus the extension.
  for (const PathCase& c : cases) {
    EXPECT_EQ(QMXFiles::DriveAndFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(QMXFiles::PathWithoutExtension(c.path), c.withoutExtension) << c.path;
    EXPECT_EQ(QMXFiles::NameWithExtension(c.path), c.nameWithExtension) << c.path;
    EXPECT_EQ(QMXFiles::Extension(c.path), c.extension) << c.path;
    EXPECT_EQ(QMXFiles::NameWithoutExtension(c.path), c.name) << c.path;
  }
}

TEST(SizeInKB, RoundsUp) {
  // 5 << 32 bytes need 64-bit arithmetic. For the largest value, adding 1023 before dividing would
  // wrap round and give 0 instead of 2^54.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {5ull << 32, 5ull << 22}, {UINT64_MAX, 1ull << 54}};
  for (auto [bytes, kb] : cases) EXPECT_EQ(QMXFiles::SizeInKB(bytes), kb) << bytes;
}

TEST(FileSize, SizeOrZero) {
  TempDir dir;
  WriteFile(dir.File("three"), "abc");
  WriteFile(dir.File("empty"), "");
  EXPECT_EQ(QMXFiles::FileSize(dir.File("three")), 3u);
  EXPECT_EQ(QMXFiles::FileSize(dir.File("empty")), 0u);
  // Missing and empty files both give 0, so the size alone does not tell whether a file exists.
  EXPECT_EQ(QMXFiles::FileSize(dir.File("missing")), 0u);
  EXPECT_EQ(QMXFiles::FileSize(dir.path()), 0u);  // a folder is no file
}

TEST(SetAttributesQuietly, TogglesWritePermission) {
  TempDir dir;
  std::string f = dir.File("f.ini");
  WriteFile(f, "x");
  ASSERT_TRUE(QMXFiles::SetAttributesQuietly(f, QMXFiles::kAttributeReadOnly));
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; read-only must clear all three.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_TRUE(QMXFiles::SetAttributesQuietly(f, QMXFiles::kAttributeNormal));
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_FALSE(QMXFiles::SetAttributesQuietly(dir.File("missing"), QMXFiles::kAttributeNormal));
}

TEST(TemporaryFolder, EndsWithSeparatorAndFollowsTmpdir) {
  TempDir dir;
  const char* old = std::getenv("TMPDIR");
  // Copied because the calls to setenv below may invalidate the pointer from getenv. Afterwards
  // `old` only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.path().substr(0, dir.path().size() - 1).c_str(), 1);
  // The variable was set without its last slash, so the function has to add one. A folder that
  // does not exist makes it fall back to /tmp/.
  EXPECT_EQ(QMXFiles::TemporaryFolder(), dir.path());
  ::setenv("TMPDIR", (dir.path() + "not-there").c_str(), 1);
  EXPECT_EQ(QMXFiles::TemporaryFolder(), "/tmp/");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

TEST(TemporaryFileName, UniqueNamesInTheGivenFolder) {
  TempDir dir;
  std::string a = QMXFiles::TemporaryFileName(dir.path());
  // The test creates no file under the first name, so the second call cannot count on finding it
  // taken.
  std::string b = QMXFiles::TemporaryFileName(dir.path());
  EXPECT_NE(a, b);
  EXPECT_EQ(QMXFiles::DriveAndFolder(a), dir.path());
  EXPECT_EQ(QMXFiles::NameWithExtension(a).substr(0, 3), "TMP");
  EXPECT_FALSE(Exists(a));  // only the name is handed out
}

TEST(TemporaryFileName, FallsBackWhenTheFolderRefusesFiles) {
  TempDir dir;
  // This folder was never created, so the name must come from the general temporary folder
  // instead.
  std::string name = QMXFiles::TemporaryFileName(dir.File("missing/"));
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(QMXFiles::DriveAndFolder(name), QMXFiles::TemporaryFolder());
}

TEST(ReplaceFileContent, ReplacesWholeFileKeepingPermissions) {
  TempDir dir;
  std::string f = dir.File("a.txt");
  // Longer than the new content, so a leftover tail would show if the file were overwritten
  // without being cut.
  WriteFile(f, "old content that is longer");
  ::chmod(f.c_str(), 0640);
  ASSERT_TRUE(QMXFiles::ReplaceFileContent(f, "new"));
  EXPECT_EQ(ReadFile(f), "new");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No scratch file is left behind.
  int entries = 0;
  // The cast to void only keeps the compiler from warning about the unused entry.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ReplaceFileContent, FailureLeavesOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  TempDir dir;
  std::string sub = dir.File("locked/");
  std::filesystem::create_directory(sub);
  WriteFile(sub + "a.txt", "old");
  ::chmod(sub.c_str(), 0555);
  // Mode 0555 on the folder forbids new entries, so no scratch file can be created beside the
  // target. Write permission is given back afterwards so that the folder's content can be deleted.
  EXPECT_FALSE(QMXFiles::ReplaceFileContent(sub + "a.txt", "new"));
  EXPECT_EQ(ReadFile(sub + "a.txt"), "old");
  ::chmod(sub.c_str(), 0755);
  EXPECT_FALSE(QMXFiles::ReplaceFileContent(dir.path(), "x"));  // a folder is not replaced
}

TEST(ReplaceFileContent, WriteErrorIsReportedAndOldFileKept) {
  TempDir dir;
  std::string f = dir.File("settings.ini");
  WriteFile(f, "[Plate]\nLong=10000\n");
  {
    // The 64 bytes go beyond the limit of 8, so writing fails after the call has begun. The block
    // ends the limit before the checks.
    FileSizeLimit limit(8);
    EXPECT_FALSE(QMXFiles::ReplaceFileContent(f, std::string(64, 'x')));
  }
  EXPECT_EQ(ReadFile(f), "[Plate]\nLong=10000\n");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1) << "the scratch file must be removed";
}

TEST(ReplaceFileContent, RefusesDeviceBehindLink) {
  // On Linux this device refuses every write as if the disk were full. Systems without it skip the
  // test.
  if (!Exists("/dev/full")) GTEST_SKIP();
  // A symbolic link to /dev/full: the target is no regular file, so nothing is written.
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.File("full"));
  EXPECT_FALSE(QMXFiles::ReplaceFileContent(dir.File("full"), "data"));
}

}  // namespace
