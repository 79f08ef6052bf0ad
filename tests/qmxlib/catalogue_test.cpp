// The shipped catalogues: every message number the program uses, in both languages, with
// argument patterns that fit what the callers pass.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "qmxlib/locale_lib_util.h"
#include "temp_dir.h"

namespace {

// The kinds of arguments a caller passes: 's' text, 'i' integer, 'r' real.
const std::map<int, const char*>& ExpectedArguments() {
  static const std::map<int, const char*> args = [] {
    std::map<int, const char*> m;
    for (int n : {2, 3, 6, 7, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 29, 10023, 10070,
                  10238, 10267})
      m[n] = "";
    for (int n = 40003; n <= 40082; ++n)
      if (n != 40013 && n != 40029 && n != 40034) m[n] = "";
    for (int n : {2, 7, 10, 18, 29, 10023, 40003, 40032, 40078, 40079, 40080}) m[n] = "s";
    m[40026] = "r";
    m[40027] = "r";
    m[40036] = "i";
    m[40043] = "ir";
    m[40044] = "i";
    m[40048] = "i";
    m[41000] = "r";  // a value above the plate limits, with the limit
    m[41001] = "s";  // the error that ends the workstation, with its text
    // The optimising search's status texts.
    m[41400] = "";
    m[41401] = "r";
    m[41402] = "r";
    m[41600] = "s";  // the CNC program that cannot be started, with the reason
    // What the reader left out or mended in an added part drawing, and the report's failures.
    for (auto [n, a] : std::initializer_list<std::pair<int, const char*>>{
             {41700, "s"}, {41701, "sr"}, {41702, "s"}, {41703, "s"}, {41704, "sr"},
             {41705, "s"}, {41706, "iii"}, {41707, "i"}, {41708, "i"}, {41709, "i"},
             {41710, "s"}, {41711, "s"}, {41712, "i"}})
      m[n] = a;
    // The optimising command's tooltip, and its budget's limits in the parameters dialog.
    m[41900] = "";
    m[41901] = "rr";
    return m;
  }();
  return args;
}

// The conversion letters of a pattern, in order ("%%" excluded).
std::string Conversions(const std::string& pattern) {
  std::string kinds;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < pattern.size() && std::string("-+ #0123456789.lhILqjzt").find(pattern[j]) != std::string::npos) ++j;
    kinds += j < pattern.size() ? pattern[j] : '?';
    i = j;
  }
  return kinds;
}

bool Fits(char conversion, char argument) {
  switch (argument) {
    case 's': return conversion == 's';
    case 'i': return std::string("diuxXo").find(conversion) != std::string::npos;
    case 'r': return std::string("fFeEgG").find(conversion) != std::string::npos;
  }
  return false;
}

class ShippedCatalogue : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedCatalogue, HoldsEveryNumberWithFittingPatterns) {
  std::string path = std::string(TARVIN_SOURCE_DIR) + "/resources/locale/LocaleLib." + GetParam() + ".txt";
  LocaleLibUtil locale;
  ASSERT_TRUE(locale.LoadLocaleLibrary(path)) << path;
  const std::vector<int> numbers = locale.Numbers();
  const std::set<int> present(numbers.begin(), numbers.end());
  for (const auto& [number, argKinds] : ExpectedArguments()) {
    const std::string args = argKinds;
    ASSERT_TRUE(present.count(number)) << GetParam() << " lacks message " << number;
    std::string text = locale.LoadMessage(number);
    EXPECT_FALSE(text.empty()) << number;
    std::string kinds = Conversions(text);
    ASSERT_EQ(kinds.size(), args.size()) << GetParam() << " message " << number << ": " << text;
    for (std::size_t i = 0; i < kinds.size(); ++i)
      EXPECT_TRUE(Fits(kinds[i], args[i])) << GetParam() << " message " << number << ": " << text;
  }
  for (int number : present)
    EXPECT_TRUE(ExpectedArguments().count(number)) << GetParam() << " has unused message " << number;
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedCatalogue, ::testing::Values("zh_CN", "en"));

TEST(ShippedCatalogue, CopiedBesideThePrograms) {
  for (const char* language : {"zh_CN", "en"}) {
    std::string name = std::string("LocaleLib.") + language + ".txt";
    EXPECT_EQ(ReadFile(std::string(TARVIN_BIN_DIR) + "/" + name),
              ReadFile(std::string(TARVIN_SOURCE_DIR) + "/resources/locale/" + name))
        << name;
  }
}

TEST(ShippedCatalogue, FormattedMessagesReadWell) {
  LocaleLibUtil locale;
  ASSERT_TRUE(locale.LoadLocaleLibrary(std::string(TARVIN_SOURCE_DIR) + "/resources/locale/LocaleLib.zh_CN.txt"));
  EXPECT_EQ(locale.FormatMessage(40043, {12, 3.456}), "已生成 12 个割入标记，用时 3.46 秒。");
  EXPECT_EQ(locale.FormatMessage(40027, {0.5}), "图块间距不能小于 0.5。");
  EXPECT_EQ(locale.FormatMessage(40026, {0}), "板材边距不能小于 0。");
  EXPECT_EQ(locale.LoadMessage(7), "无法读取图形文件：\n%s");
}

}  // namespace
