// SplitAt and the hex codec.
#include "qmxlib/qmx_strings.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct SplitCase {
  std::string text, separator, before, after;
};

TEST(SplitAt, SplitsAtFirstOccurrence) {
  const SplitCase cases[] = {
      {"1,2,,3", ",", "1", "2,,3"},
      {"abc", ",", "abc", ""},
      {"", ",", "", ""},
      {",x", ",", "", "x"},
      {"x,", ",", "x", ""},
      {"a::b::c", "::", "a", "b::c"},
      {"abc", "", "abc", ""},
      {"a\0b,c"s, ",", "a\0b"s, "c"},
  };
  for (const SplitCase& c : cases) {
    std::string before = "junk", after = "junk";
    QMXStrings::SplitAt(c.text, c.separator, before, after);
    EXPECT_EQ(before, c.before) << c.text;
    EXPECT_EQ(after, c.after) << c.text;
  }
}

TEST(SplitAt, TextMayBeAnOutput) {
  std::string text = "head,tail,more", rest;
  QMXStrings::SplitAt(text, ",", text, rest);
  EXPECT_EQ(text, "head");
  EXPECT_EQ(rest, "tail,more");

  std::string walk = "1,2,3", first;
  QMXStrings::SplitAt(walk, ",", first, walk);
  EXPECT_EQ(first, "1");
  EXPECT_EQ(walk, "2,3");
}

TEST(BytesToHex, TwoUppercaseDigitsPerByte) {
  EXPECT_EQ(QMXStrings::BytesToHex("Ab"), "4162");
  EXPECT_EQ(QMXStrings::BytesToHex("\x00\xff\x7f\x80"s), "00FF7F80");
  EXPECT_EQ(QMXStrings::BytesToHex(""), "");
  EXPECT_EQ(QMXStrings::BytesToHex(nullptr, 5), "");
}

struct HexCase {
  std::string text, bytes;
};

TEST(HexToBytes, DecodesPairsQuotesAndCharacterCodes) {
  const HexCase cases[] = {
      {"4162", "Ab"},
      {"4G62", "b"},  // the pair 4G is skipped
      {"414243", "ABC"},
      {"'ABC'", "ABC"},
      {"chr(65)4243", "ABC"},
      {"CHR( 65 )4243", "ABC"},
      {"cHr(66)", "B"},
      {"4chr(65)1", "\x44\x11"s},  // the code is expanded before the pairs are read
      {"c(65)h(66)r(67)", "eg"},   // single letters are no code: pairs "c(" "65" ")h" "(6" ...
      {"chr (65)", ""},            // a blank before "(" is no code: no pair is hexadecimal
      {"chr(65", "e"},  // no closing parenthesis: ordinary characters, pairs "ch" "r(" "65"
      {"chr()41", ""},  // "ch" "r(" ")4" "1": nothing hexadecimal in pairs
      {"6a6B", "jk"},
      {"416", "A"},  // a lone last character ends the reading
      {"", ""},
      {"00", "\0"s},
      {"41'\0'42"s, "A\0B"s},
      {"'it''s'", "its"},  // each quote toggles
      {"'open", "open"},   // an unclosed quote runs to the end
      {"chr(321)", "A"},   // the low byte of a code above 255
  };
  for (const HexCase& c : cases) EXPECT_EQ(QMXStrings::HexToBytes(c.text), c.bytes) << c.text;
  // A code far beyond any integer neither overflows nor loses its pair alignment.
  EXPECT_EQ(QMXStrings::HexToBytes("chr(99999999999999999999)41").size(), 2u);
}

TEST(HexToBytes, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(QMXStrings::HexToBytes(QMXStrings::BytesToHex(all)), all);
}

TEST(BytesToText, KeepsExactlyCountBytes) {
  EXPECT_EQ(QMXStrings::BytesToText("a\0b", 3), "a\0b"s);
  EXPECT_EQ(QMXStrings::BytesToText("abc", 0), "");
  EXPECT_EQ(QMXStrings::BytesToText(nullptr, 3), "");
}

}  // namespace
