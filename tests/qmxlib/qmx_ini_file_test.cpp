// QMXIniFile and IniDocument: case-insensitive keys, file order, numbers, safe saving.
#include "qmxlib/qmx_ini_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "temp_dir.h"

namespace {

// Checks INI reading and writing: names match without regard to case, while the file keeps its own
// spelling, order and comments. QMXIniFile needs a successful Open before it reads or writes, but
// the file need not exist yet. A successful write is on disk while the object is still open, so
// tests can compare the file's text directly. IniDocument parses text and turns it back without
// any file.
TEST(QMXIniFile, ReadsWithoutRegardToCaseFromLfAndCrLf) {
  TempDir dir;
  for (const char* eol : {"\n", "\r\n"}) {
    std::string e = eol;
    WriteFile(dir.File("a.ini"), "; own settings" + e + "[plate]" + e + "  LONG = 2500.5 " + e +
                                     "width=1200" + e + "[PARAMETER]" + e + "parttopartspace=2" + e);
    QMXIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("a.ini")), 1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Plate", "Long", 0), 2500.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("PLATE", "Width", 0), 1200);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Parameter", "PartToPartSpace", 0), 2);
    EXPECT_EQ(ini.ReadString("Plate", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nowhere", "Long", "dflt"), "dflt");
  }
}

TEST(QMXIniFile, ReadBoolOnlyLowercaseTrue) {
  TempDir dir;
  WriteFile(dir.File("b.ini"), "[Default]\nA=true\nB=True\nC=1\nD=false\n");
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(dir.File("b.ini")), 1);
  // Each row holds key, default and expected result. For the keys present the default is the
  // opposite of the result, so a default returned by mistake would show.
  const std::tuple<const char*, bool, bool> cases[] = {
      {"A", false, true}, {"B", true, false}, {"C", true, false}, {"D", true, false},
      {"Missing", true, true}, {"Missing", false, false}};
  for (auto [key, dflt, expected] : cases)
    EXPECT_EQ(ini.ReadBool("Default", key, dflt), expected) << key;
}

TEST(QMXIniFile, ReadFloatNeverPassesOnNonFiniteNumbers) {
  TempDir dir;
  WriteFile(dir.File("f.ini"),
            "[P]\nneg=-5\nword=abc\nlead= 12abc\nhex=0x10\nnan=nan\ninf=-inf\nhuge=1e999\n"
            "tiny=1e-400\nsmall=0.2\nempty=\n");
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(dir.File("f.ini")), 1);
  // The default 7 shows which rule applied. Text without a number gives 0, and a leading number
  // counts, so "12abc" is 12. NaN, infinity and the overflowing 1e999 give the default, while
  // 1e-400 is merely too small and becomes 0.
  const std::pair<const char*, double> cases[] = {
      {"neg", -5},  {"word", 0},   {"lead", 12},    {"hex", 16},     {"nan", 7},
      {"inf", 7},   {"huge", 7},   {"tiny", 0},     {"small", 0.2},  {"empty", 0},
      {"none", 7}};
  for (auto [key, expected] : cases) EXPECT_DOUBLE_EQ(ini.ReadFloat("P", key, 7), expected) << key;
}

TEST(QMXIniFile, FloatTextShortestFifteenDigits) {
  // Fifteen significant digits hide binary rounding: 0.1 stays "0.1", where seventeen would give
  // 0.10000000000000001. In 2500.12345678901 four digits stand before the point and eleven after
  // it.
  const std::pair<double, const char*> cases[] = {
      {10000, "10000"}, {0.5, "0.5"},       {0.1, "0.1"},   {1.0 / 3, "0.333333333333333"},
      {-2.5, "-2.5"},   {1e20, "1e+20"},    {0, "0"},       {2500.123456789012345, "2500.12345678901"}};
  for (auto [value, text] : cases) EXPECT_EQ(QMXIniFile::FloatText(value), text) << value;
}

TEST(QMXIniFile, FirstCloseCreatesSectionsAndRoundTrips) {
  TempDir dir;
  std::string path = dir.File("tarvin.ini");
  {
    QMXIniFile ini;
    // A file that does not exist yet still opens with 1; it appears only with the first write.
    ASSERT_EQ(ini.Open(path), 1);
    EXPECT_FALSE(Exists(path));  // nothing written yet
    EXPECT_TRUE(ini.WriteFloat("Plate", "Long", 10000));
    EXPECT_TRUE(ini.WriteFloat("Plate", "Width", 3000));
    EXPECT_TRUE(ini.WriteFloat("Parameter", "PartToPlateSpace", 10));
    EXPECT_TRUE(ini.WriteFloat("Parameter", "PartToPartSpace", 0.5));
    EXPECT_TRUE(ini.WriteBool("Default", "UpdateWholeContour", true));
  }
  EXPECT_EQ(ReadFile(path),
            "[Plate]\nLong=10000\nWidth=3000\n[Parameter]\nPartToPlateSpace=10\n"
            "PartToPartSpace=0.5\n[Default]\nUpdateWholeContour=true\n");
  // A second object has to read from disk, so this checks the file and not values kept in memory.
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(path), 1);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("plate", "long", 0), 10000);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Parameter", "PartToPartSpace", 0), 0.5);
  EXPECT_TRUE(ini.ReadBool("Default", "UpdateWholeContour", false));
}

TEST(QMXIniFile, UpdateKeepsOrderCommentsAndOtherKeys) {
  TempDir dir;
  std::string path = dir.File("keep.ini");
  WriteFile(path, "; comment\r\n[Plate]\r\nlong=1\r\nColour=red\r\n\r\n[Other]\r\nx=1\r\n");
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(path), 1);
  ASSERT_TRUE(ini.WriteFloat("PLATE", "Long", 2));
  ASSERT_TRUE(ini.WriteString("Plate", "Width", "3"));
  // The existing key keeps its spelling "long" and gets the new value. Width goes behind the last
  // entry of its section, before the blank line, and the CR LF line ends come out as plain LF.
  EXPECT_EQ(ReadFile(path), "; comment\n[Plate]\nlong=2\nColour=red\nWidth=3\n\n[Other]\nx=1\n");
}

TEST(QMXIniFile, LineBreakInValueCannotAddEntries) {
  TempDir dir;
  std::string path = dir.File("inject.ini");
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(path), 1);
  // The value is cut at the first line break and the write still succeeds. Written whole, it would
  // read back as a [Plate] section with Long=-1.
  ASSERT_TRUE(ini.WriteString("Default", "Name", "a\n[Plate]\nLong=-1"));
  QMXIniFile again;
  ASSERT_EQ(again.Open(path), 1);
  EXPECT_EQ(again.ReadString("Default", "Name", ""), "a");
  EXPECT_EQ(again.ReadString("Plate", "Long", "none"), "none");
}

TEST(QMXIniFile, FailedWriteReportsAndKeepsOldFile) {
  TempDir dir;
  std::string path = dir.File("full.ini");
  WriteFile(path, "[Plate]\nLong=5000\n");
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(path), 1);
  {
    FileSizeLimit limit(10);
    // The old content is itself longer than the 10 bytes allowed, so it survives only if the file
    // is not rewritten in place.
    EXPECT_FALSE(ini.WriteString("Plate", "Comment", std::string(100, 'x')));
  }
  EXPECT_EQ(ReadFile(path), "[Plate]\nLong=5000\n");
}

TEST(QMXIniFile, OpenRefusesWhatIsNoFile) {
  TempDir dir;
  QMXIniFile ini;
  EXPECT_EQ(ini.Open(""), 0);
  EXPECT_EQ(ini.Open(dir.path()), 0);
  EXPECT_FALSE(ini.IsOpen());
  // Without an open file, reads hand back the default and writes report failure.
  EXPECT_EQ(ini.ReadString("a", "b", "d"), "d");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("a", "b", 4), 4);
  EXPECT_FALSE(ini.WriteString("a", "b", "c"));
  // A relative path is made absolute.
  ASSERT_EQ(ini.Open("relative.ini"), 1);
  // An absolute path keeps pointing to the same place when the working folder changes later.
  EXPECT_EQ(ini.Path().front(), '/');
}

TEST(IniDocument, ParsesOddInputAndListsInOrder) {
  IniDocument doc;
  // Holds an entry before any section, a line without a key, a section name repeated in other case
  // and a header without its closing bracket.
  doc.Parse("top=1\n[B]\nz=1\n=nokey\n[a]\nY = 2\n[b]\nw=3\n[unterminated\n");
  // Both "B" and "b" are listed, though a lookup by either name reaches only the first, so `w` is
  // not found among its keys.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(doc.Keys("b"), (std::vector<std::string>{"z"}));  // the first of equal names wins
  EXPECT_EQ(doc.Get("A", "y").value_or(""), "2");
  EXPECT_FALSE(doc.Get("", "top").has_value());
  EXPECT_TRUE(doc.Erase("a", "Y"));
  EXPECT_FALSE(doc.Erase("a", "Y"));
  // Lines the parser cannot use come back unchanged. Only the erased entry is gone, and its
  // section header stays although nothing is left under it.
  EXPECT_EQ(doc.ToText(), "top=1\n[B]\nz=1\n=nokey\n[a]\n[b]\nw=3\n[unterminated\n");
}

}  // namespace
