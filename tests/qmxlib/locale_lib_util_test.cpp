// The message catalogue, the pattern formatter and the shipped catalogues.
#include "qmxlib/locale_lib_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "qmxlib/app_services.h"
#include "qmxlib/message_service.h"
#include "temp_dir.h"

namespace {

// Checks how numbered message texts are read, looked up and filled in. ParseCatalogue turns
// "number=text" lines into a map, LocaleLibUtil loads such a file and finds texts by number, and
// FormatPattern puts typed arguments into printf-like patterns. Two table tests share the row type
// below: pattern, arguments and the expected text. The chosen language is static and the
// environment belongs to the whole process, so the language test changes state that outlives it.
struct FormatCase {
  std::string pattern;
  std::vector<MessageArg> args;
  std::string expected;
};

TEST(FormatPattern, FillsMatchingConversions) {
  // Precision on %s counts bytes. A Chinese character takes three in UTF-8, so "%.1s" yields
  // nothing and "%.3s" exactly one character. %c takes a character code, which is why 0x4E2D
  // becomes a whole character and not a single byte.
  const FormatCase cases[] = {
      {"file %s missing", {"a.dxf"}, "file a.dxf missing"},
      {"%d flags in %.2f s", {12, 3.14159}, "12 flags in 3.14 s"},
      {"%g and %g", {0, 0.5}, "0 and 0.5"},
      {"100%%", {}, "100%"},
      {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
      {"%x %X %o", {255, 255, 8}, "ff FF 10"},
      {"%ld %lld %I64d %hu", {1, 2, 3, 4}, "1 2 3 4"},
      {"%.3s|%5s|%-5s|", {"abcdef", "ab", "ab"}, "abc|   ab|ab   |"},
      {"%e", {12345.0}, "1.234500e+04"},
      {"%c%c", {65, 0x4E2D}, "A中"},
      {"%.2lf * %.2lf (mm)", {100.0, 50.5}, "100.00 * 50.50 (mm)"},
      {"版本 %s", {"6.14 专业版"}, "版本 6.14 专业版"},
      {"%.1s", {"中文"}, ""},  // never cuts a character in half
      {"%.3s", {"中文"}, "中"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatPattern(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(FormatPattern, MismatchedConversionsStaySafe) {
  // The argument's own kind decides what can be printed. 2.9 under %d is cut towards zero to 2,
  // but 1e300 fits no integer and is printed as a floating-point number. A conversion that stays
  // literal uses up no argument: in "%n%s" the "x" still goes to %s. Width and precision are
  // accepted up to 99.
  const FormatCase cases[] = {
      // wrong kinds are converted
      {"%d", {2.9}, "2"},
      {"%d", {-2.9}, "-2"},
      {"%.2f", {3}, "3.00"},
      {"%s", {42}, "42"},
      {"%s", {0.5}, "0.5"},
      {"%d items", {"many"}, "many items"},
      {"%f", {"n/a"}, "n/a"},
      {"%d", {1e300}, "1e+300"},
      {"%d", {std::nan("")}, "nan"},
      {"%f", {1e300}, "1.000000e+300"},
      // conversions without an argument, unknown ones and dangerous ones stay literal
      {"%s and %s", {"one"}, "one and %s"},
      {"%d%%", {}, "%d%"},
      {"%n%s", {"x"}, "%nx"},
      {"%*d", {5, 6}, "%*d"},
      {"%y %s", {"a"}, "%y a"},
      {"%", {1}, "%"},
      {"abc%", {}, "abc%"},
      {"%123d", {1}, "%123d"},  // width above 99
      {"%.500f", {1.0}, "%.500f"},
      {"%99.99f", {1.0}, "1." + std::string(99, '0')},
      // surplus arguments are ignored
      {"only %d", {1, 2, "three"}, "only 1"},
      {"", {1}, ""},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatPattern(c.pattern, c.args), c.expected) << c.pattern;
  // Integers keep 64 bits: the smallest one prints in full, and -1 under %u wraps to 2^64 - 1.
  EXPECT_EQ(FormatPattern("%d %u", {LLONG_MIN, -1}), std::to_string(LLONG_MIN) + " 18446744073709551615");
}

TEST(ParseCatalogue, LinesEscapesAndComments) {
  // The text opens with a UTF-8 byte order mark and mixes both kinds of line end; neither may show
  // up in a number or a text.
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "7=cannot read\\n%s\r\n"
      "\n"
      "  8 = tab\\there, backslash \\\\n, unknown \\q\n"
      "x=not a number\n"
      "=no number\n"
      "9\n"
      "99999999999=too big\n"
      "10=first\n"
      "10=second\n"
      "11=\n"
      "12=last line without end";
  // Lines without a usable number or without "=" are dropped, and 99999999999 is too large for an
  // int. Blanks around the number go, but the one after "=" belongs to the text. Of the two lines
  // for 10 the later wins, and 11 keeps its empty text.
  std::map<int, std::string> texts = LocaleLibUtil::ParseCatalogue(text);
  const std::map<int, std::string> expected = {{7, "cannot read\n%s"},
                                               {8, " tab\there, backslash \\n, unknown \\q"},
                                               {10, "second"},
                                               {11, ""},
                                               {12, "last line without end"}};
  EXPECT_EQ(texts, expected);
}

TEST(LocaleLibUtil, LoadLookUpAndFree) {
  TempDir dir;
  WriteFile(dir.File("cat.txt"), "18=File %s exists\n40043=%d flags, %.2f s\n");
  LocaleLibUtil locale;
  EXPECT_EQ(locale.LoadMessage(18), "");
  ASSERT_TRUE(locale.LoadLocaleLibrary(dir.File("cat.txt")));
  EXPECT_TRUE(locale.IsLoaded());
  EXPECT_EQ(locale.LoadMessage(18), "File %s exists");
  EXPECT_EQ(locale.FormatMessage(18, {"/a b.dxf"}), "File /a b.dxf exists");
  // Two decimals round 0.126 up to 0.13.
  EXPECT_EQ(locale.FormatMessage(40043, {3, 0.126}), "3 flags, 0.13 s");
  EXPECT_EQ(locale.LoadMessage(19), "");  // unknown numbers give empty texts
  EXPECT_EQ(locale.FormatMessage(19, {1}), "");
  EXPECT_EQ(locale.Numbers(), (std::vector<int>{18, 40043}));
  // A failed load frees what was loaded before.
  EXPECT_FALSE(locale.LoadLocaleLibrary(dir.File("missing.txt")));
  EXPECT_FALSE(locale.IsLoaded());
  EXPECT_EQ(locale.LoadMessage(18), "");
  EXPECT_FALSE(locale.LoadLocaleLibrary(dir.path()));  // a folder is no catalogue
  // Nothing is loaded after the failed attempts, and freeing still reports success.
  EXPECT_TRUE(locale.FreeLocaleLibrary());
}

TEST(LocaleLibUtil, ReportsLoadFailureWithFixedText) {
  std::vector<std::pair<std::string, unsigned>> shown;
  // Collects each message with its flags and answers OK, so the test can check what would be
  // shown.
  ScopedMessageHandler recorder([&](const std::string& t, const std::string&, unsigned f) {
    shown.emplace_back(t, f);
    return MessageBoxResult::kOk;
  });
  LocaleLibUtil locale;
  EXPECT_FALSE(locale.LoadLocaleLibraryOrReport("/no/such/LocaleLib.dll"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Load locale resource file \"/no/such/LocaleLib.dll\" failed.");
  // The mask picks the icon bits out of the flags, so other bits in the same value do not matter.
  EXPECT_EQ(shown[0].second & MessageBoxFlags::kIconMask, MessageBoxFlags::kIconError);
}

TEST(LocaleLibUtil, LanguageChoice) {
  LocaleLibUtil::SetLanguage("");
  ::unsetenv("TARVIN_LANG");
  EXPECT_EQ(LocaleLibUtil::Language(), "zh_CN");
  ::setenv("TARVIN_LANG", "en", 1);
  EXPECT_EQ(LocaleLibUtil::Language(), "en");
  ::setenv("TARVIN_LANG", "../../etc/passwd", 1);  // no path pieces in the file name
  // The language becomes part of the catalogue's file name, so a value with slashes could lead to
  // another folder. It is dropped in favour of zh_CN.
  EXPECT_EQ(LocaleLibUtil::Language(), "zh_CN");
  LocaleLibUtil::SetLanguage("en");
  ::unsetenv("TARVIN_LANG");
  // The variable is gone by now, so "en" can only come from SetLanguage.
  EXPECT_EQ(LocaleLibUtil::Language(), "en");
  EXPECT_EQ(LocaleLibUtil::DefaultCataloguePath(), ProgramFolder() + "LocaleLib.en.txt");
  // Keeps "en" from staying in force for later tests of the same run.
  LocaleLibUtil::SetLanguage("");
}

}  // namespace
