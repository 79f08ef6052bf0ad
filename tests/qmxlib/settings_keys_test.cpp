// The settings table: file locations, keys, defaults and the reading rules.
#include "qmxlib/settings_keys.h"

#include <gtest/gtest.h>

#include "qmxlib/app_services.h"
#include "qmxlib/ini_file.h"
#include "qmxlib/qmx_ini_file.h"
#include "temp_dir.h"

namespace {

using SettingsKeys::PlateValues;

// Checks where the settings files lie and how plate values, the contour switch and the part folder
// are read and written. The plate values and the switch go through QMXIniFile, the folder through
// INI_FILE. Reading distinguishes a missing key from an unusable value, and the tests compare
// written files character by character.
TEST(SettingsKeys, FilesBesideTheProgram) {
  EXPECT_EQ(SettingsKeys::OwnSettingsPath(), ProgramFolder() + "qmxlib_tests.ini");
  EXPECT_EQ(SettingsKeys::SuiteSettingsPath(), ProgramFolder() + "Korbet.INI");
}

TEST(SettingsKeys, PlateValuesFollowTheirRules) {
  struct Case {
    const char* content;
    double length, width, margin, spacing, seconds;
  };
  // These differ from the fallbacks 10000, 3000, 0, 0.5 and 30, so a result shows which rule
  // applied. A missing key keeps the current value. An unusable one, such as Long=0 or Long=x,
  // takes the fallback, and a spacing of 0.2 is raised to 0.5.
  const PlateValues current{12000, 2500, 15, 20, 45};
  const Case cases[] = {
      {"", 12000, 2500, 15, 20, 45},  // every key missing: the current values
      {"[plate]\nlong=6000\nWIDTH=1500\n[PARAMETER]\nparttoplatespace=5\nparttopartspace=2\n"
       "optimiseseconds=12.5\n",
       6000, 1500, 5, 2, 12.5},
      {"[Plate]\nLong=0\nWidth=0\n[Parameter]\nPartToPlateSpace=-5\nPartToPartSpace=0.2\n"
       "OptimiseSeconds=0\n",
       10000, 3000, 0, 0.5, 30},
      {"[Plate]\nLong=-1\nWidth=abc\n[Parameter]\nPartToPlateSpace=0\nPartToPartSpace=0.5\n"
       "OptimiseSeconds=abc\n",
       10000, 3000, 0, 0.5, 30},
      {"[Plate]\nLong=x\n[Parameter]\nPartToPartSpace=\n", 10000, 2500, 15, 0.5, 45},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("tarvin.ini");
    // For the empty row no file is created, so it also covers opening a path that does not exist.
    if (*c.content) WriteFile(path, c.content);
    QMXIniFile ini;
    ASSERT_EQ(ini.Open(path), 1);
    PlateValues v = SettingsKeys::ReadPlateValues(ini, current);
    EXPECT_DOUBLE_EQ(v.length, c.length) << c.content;
    EXPECT_DOUBLE_EQ(v.width, c.width) << c.content;
    EXPECT_DOUBLE_EQ(v.margin, c.margin) << c.content;
    EXPECT_DOUBLE_EQ(v.spacing, c.spacing) << c.content;
    EXPECT_DOUBLE_EQ(v.optimiseSeconds, c.seconds) << c.content;
  }
}

TEST(SettingsKeys, WritingCreatesPlateAndParameterSections) {
  TempDir dir;
  std::string path = dir.File("tarvin.ini");
  {
    QMXIniFile ini;
    ASSERT_EQ(ini.Open(path), 1);
    EXPECT_TRUE(SettingsKeys::WritePlateValues(ini, PlateValues{10000, 3000, 20, 0.5, 30}));
  }
  EXPECT_EQ(ReadFile(path),
            "[Plate]\nLong=10000\nWidth=3000\n[Parameter]\nPartToPlateSpace=20\nPartToPartSpace=0.5\n"
            "OptimiseSeconds=30\n");
}

TEST(SettingsKeys, UpdateWholeContourDefaultsToTrue) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"[Default]\nUpdateWholeContour=false\n", false},
      {"[default]\nupdatewholecontour=true\n", true},
      {"[Default]\nUpdateWholeContour=True\n", false},  // only "true" itself is true
  };
  for (auto [content, expected] : cases) {
    TempDir dir;
    if (*content) WriteFile(dir.File("t.ini"), content);
    QMXIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("t.ini")), 1);
    // A missing entry counts as true but "True" as false, so the default applies only when the key
    // is absent.
    EXPECT_EQ(SettingsKeys::ReadUpdateWholeContour(ini), expected) << content;
  }
  // A new folder without t.ini, so the write has to create both file and section.
  TempDir dir;
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(dir.File("t.ini")), 1);
  EXPECT_TRUE(SettingsKeys::WriteUpdateWholeContour(ini, false));
  EXPECT_EQ(ReadFile(dir.File("t.ini")), "[Default]\nUpdateWholeContour=false\n");
}

TEST(SettingsKeys, ImportPartFolderTrimmedAndWrittenFirst) {
  TempDir dir;
  std::string path = dir.File("Korbet.INI");
  WriteFile(path, "[DIR]\nOutFolder=/out\nImportPartFolder=  /parts/a b  \n");
  {
    INI_FILE ini(path);
    // Blanks at both ends are dropped, while the one inside "a b" belongs to the path.
    EXPECT_EQ(SettingsKeys::ReadImportPartFolder(ini), "/parts/a b");
    // Here 0 means success, unlike the QMXIniFile writers, which return true.
    EXPECT_EQ(SettingsKeys::WriteImportPartFolder(ini, "/parts/c"), 0);
  }
  // The key stood second and comes out first in its section, with the old line gone rather than
  // doubled.
  EXPECT_EQ(ReadFile(path), "[DIR]\nImportPartFolder=/parts/c\nOutFolder=/out\n");
  INI_FILE missing(dir.File("none.INI"));
  EXPECT_EQ(SettingsKeys::ReadImportPartFolder(missing), "");
}

}  // namespace
