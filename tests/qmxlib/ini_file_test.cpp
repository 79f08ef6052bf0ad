// INI_FILE: in-place editing of the suite settings file.
#include "qmxlib/ini_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// Each test compares the bytes that INI_FILE leaves on disk, or the values it reads from them, in
// a temporary folder of its own. Writes reach the disk while the file is open, but closing does
// the final tidying: it removes replaced lines and deletes a file left empty. Many tests therefore
// hold the INI_FILE in an inner block and compare after it ends, while others look at the file
// still open.
class IniFileTest : public ::testing::Test {
 protected:
  // Members are initialized in the order of declaration, so dir must stay before path, which is
  // built from it.
  TempDir dir;
  std::string path = dir.File("Korbet.INI");
};

TEST_F(IniFileTest, WrittenKeyComesFirstAndOtherKeysStay) {
  WriteFile(path, "[General]\nUnit=mm\n[DIR]\nLastFolder=/a\nOutFolder=/b\n[After]\nk=v\n");
  {
    INI_FILE ini(path);
    EXPECT_EQ(ini.WriteString("DIR", "ImportPartFolder", "/parts/one"), 0);
    EXPECT_EQ(ini.ReadString("dir", "importpartfolder", ""), "/parts/one");
    // The old line is overwritten byte for byte: 16 for the key, 1 for "=" and 10 for "/parts/one"
    // make the 27 marker bytes expected below. The new line goes directly under the section
    // header.
    EXPECT_EQ(ini.WriteString("DIR", "ImportPartFolder", "/parts/two"), 0);
    // The replaced line stays, marked with bytes 7, until the file is closed.
    EXPECT_EQ(ReadFile(path),
              "[General]\nUnit=mm\n[DIR]\nImportPartFolder=/parts/two\n" + std::string(27, '\x07') +
                  "\nLastFolder=/a\nOutFolder=/b\n[After]\nk=v\n");
  }
  EXPECT_EQ(ReadFile(path),
            "[General]\nUnit=mm\n[DIR]\nImportPartFolder=/parts/two\nLastFolder=/a\nOutFolder=/b\n"
            "[After]\nk=v\n");
}

TEST_F(IniFileTest, MissingFileIsCreatedWithSectionAndKey) {
  {
    INI_FILE ini(path);
    // Opening alone creates the file; the write then adds the missing section before the key.
    ASSERT_TRUE(ini.HasFile());
    EXPECT_EQ(ini.WriteString("DIR", "ImportPartFolder", "/p"), 0);
  }
  EXPECT_EQ(ReadFile(path), "[DIR]\nImportPartFolder=/p\n");
}

TEST_F(IniFileTest, FileLeftEmptyIsDeleted) {
  {
    INI_FILE ini(path);
    EXPECT_EQ(ini.ReadString("DIR", "ImportPartFolder", "dflt"), "dflt");
    // The read created an empty file, which exists only until the close.
    EXPECT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
}

TEST_F(IniFileTest, ReadingMatchesStartOfLineOnly) {
  WriteFile(path,
            "[dir]\r\n"
            "ImportPartFolder =/blank\r\n"
            "importpartfolder=/right\r\n"
            "[Next]\r\n"
            "ImportPartFolder=/next\r\n");
  INI_FILE ini(path);
  struct Case {
    const char *section, *key, *expected;
  };
  const Case cases[] = {
      {"DIR", "ImportPartFolder", "/right"},   // case-insensitive, blank before '=' not the key
      {"Dir", "ImportPartFolder ", "/blank"},  // the key text with its blank matches that line
      {"NEXT", "importPARTfolder", "/next"},
      {"DIR", "Other", "dflt"},                 // stops at the next section
      {"None", "ImportPartFolder", "dflt"},
  };
  // The key must be followed directly by "=", so the first line of the section is passed over for
  // "ImportPartFolder" and "/right" is found on the second.
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.key;
  std::string buffer = "junk";
  ini.ReadString("DIR", "ImportPartFolder", buffer, "");
  EXPECT_EQ(buffer, "/right");  // the CR is cut off
}

TEST_F(IniFileTest, DroppedBlankLinesLeaveNoStaleTail) {
  // Without the blank lines the result is shorter than the old content, even with B=2 added, so
  // the file must also be cut at its new end. It is read while still open, so the write itself has
  // to do this.
  WriteFile(path, "[DIR]\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nA=1\n");
  INI_FILE ini(path);
  ASSERT_EQ(ini.WriteString("DIR", "B", "2"), 0);
  EXPECT_EQ(ReadFile(path), "[DIR]\nB=2\nA=1\n");
}

TEST_F(IniFileTest, NewSectionStartsOnItsOwnLine) {
  // The last line has no line end; without one being added the new header would run on as
  // "X=1[DIR]".
  WriteFile(path, "[Other]\nX=1");
  {
    INI_FILE ini(path);
    // The section exists in another case, so 1 is returned and nothing is added.
    EXPECT_EQ(ini.AddSection("other"), 1);
    EXPECT_EQ(ini.WriteString("DIR", "K", "v"), 0);
  }
  EXPECT_EQ(ReadFile(path), "[Other]\nX=1\n[DIR]\nK=v\n");
}

TEST_F(IniFileTest, HeaderAtEndWithoutLineEnd) {
  WriteFile(path, "[DIR]");
  {
    INI_FILE ini(path);
    EXPECT_EQ(ini.WriteString("DIR", "K", "v"), 0);
    EXPECT_EQ(ini.ReadString("DIR", "K", ""), "v");
  }
  EXPECT_EQ(ReadFile(path), "[DIR]\nK=v\n");
}

TEST_F(IniFileTest, LineBreakInValueIsCut) {
  {
    INI_FILE ini(path);
    // Only "/a" is kept; otherwise the rest of the value would become a section and a key of its
    // own.
    EXPECT_EQ(ini.WriteString("DIR", "ImportPartFolder", "/a\n[Evil]\nx=1"), 0);
  }
  EXPECT_EQ(ReadFile(path), "[DIR]\nImportPartFolder=/a\n");
}

TEST_F(IniFileTest, FindLineStopsAtStopText) {
  WriteFile(path, "[A]\nk=1\n[B]\nm=2\n");
  INI_FILE ini(path);
  // 0 means found and 1 not found; case is ignored.
  EXPECT_EQ(ini.FindLine("[b]", ""), 0);
  EXPECT_EQ(ini.FindLine("[B]", ""), 0);  // the file stands at the start of the found line
  EXPECT_EQ(ini.FindLine("m=", "["), 1);  // "[B]" itself is the stop
  // With no stop text the search runs to the end of the file.
  EXPECT_EQ(ini.FindLine("anything", ""), 1);
}

TEST_F(IniFileTest, WithoutFileReadsDefaultsAndWritesNothing) {
  INI_FILE ini(dir.path());  // a folder cannot be opened as the file
  EXPECT_FALSE(ini.HasFile());
  EXPECT_EQ(ini.ReadString("DIR", "K", "d"), "d");
  EXPECT_EQ(ini.WriteString("DIR", "K", "v"), 1);
  EXPECT_EQ(ini.AddSection("DIR"), 1);
  EXPECT_EQ(ini.FindLine("x", ""), 1);
  // With no file open there is nothing that could fail, so closing succeeds.
  EXPECT_TRUE(ini.Close());
}

TEST_F(IniFileTest, ReadOnlyFileIsMadeWritable) {
  WriteFile(path, "[DIR]\nK=old\n");
  ::chmod(path.c_str(), 0444);
  {
    INI_FILE ini(path);
    EXPECT_EQ(ini.WriteString("DIR", "K", "new"), 0);
  }
  // The first object is closed by now, so the value comes from the file on disk.
  INI_FILE check(path);
  EXPECT_EQ(check.ReadString("DIR", "K", ""), "new");
}

TEST_F(IniFileTest, FailedCloseReportsAndKeepsReadableFile) {
  // The 200-byte value keeps the content well above the 16-byte limit set below, so the tidying on
  // close cannot be written.
  WriteFile(path, "[DIR]\nK=old\nOther=" + std::string(200, 'o') + "\n");
  INI_FILE ini(path);
  ASSERT_EQ(ini.WriteString("DIR", "K", "new"), 0);
  {
    // The limit holds only inside this block, so it is lifted before the file is opened again.
    FileSizeLimit limit(16);
    EXPECT_FALSE(ini.Close());
  }
  // The marked line stays, but no reader takes it for a key.
  INI_FILE check(path);
  EXPECT_EQ(check.ReadString("DIR", "K", ""), "new");
  // The untouched key must come through the failed close at its full length.
  EXPECT_EQ(check.ReadString("DIR", "Other", ""), std::string(200, 'o'));
}

}  // namespace
