// Splitting texts and the hex codec of the entity text form.
#include "qmxlib/qmx_strings.h"

namespace QMXStrings {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AppendHex(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// At text[i] the letters "chr" in any case: when "(", blanks, digits, blanks, ")" follow,
// stores the code's byte (the number's low byte) and the index behind ')'.
bool ReadCharacterCode(std::string_view text, std::size_t i, unsigned char& byte,
                       std::size_t& end) {
  if (text.size() - i < 4 || Lower(text[i]) != 'c' || Lower(text[i + 1]) != 'h' ||
      Lower(text[i + 2]) != 'r' || text[i + 3] != '(')
    return false;
  std::size_t j = i + 4;
  while (j < text.size() && text[j] == ' ') ++j;
  std::size_t digits = 0;
  unsigned value = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
    value = (value * 10 + static_cast<unsigned>(text[j] - '0')) & 0xFFFFu;
    ++digits;
    ++j;
  }
  while (j < text.size() && text[j] == ' ') ++j;
  if (digits == 0 || j >= text.size() || text[j] != ')') return false;
  byte = static_cast<unsigned char>(value & 0xFF);
  end = j + 1;
  return true;
}

}  // namespace

void SplitAt(const std::string& text, std::string_view separator, std::string& before,
             std::string& after) {
  std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
  // Work on copies: `text` may be the same object as either output.
  std::string head, tail;
  if (at == std::string::npos) {
    head = text;
  } else {
    head = text.substr(0, at);
    tail = text.substr(at + separator.size());
  }
  before = std::move(head);
  after = std::move(tail);
}

std::string BytesToHex(const void* bytes, std::size_t count) {
  std::string out;
  if (!bytes) return out;
  out.reserve(count * 2);
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) AppendHex(out, p[i]);
  return out;
}

std::string HexToBytes(std::string_view text) {
  // 1. Character codes chr(n) become the two hex digits of n.
  std::string expanded;
  expanded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char byte = 0;
    std::size_t end = 0;
    if (ReadCharacterCode(text, i, byte, end)) {
      AppendHex(expanded, byte);
      i = end;
    } else {
      expanded += text[i++];
    }
  }
  // 2. Quoted stretches: each character stands for itself. A backslash has no special meaning.
  std::string digits;
  digits.reserve(expanded.size());
  bool quoted = false;
  for (char c : expanded) {
    if (c == '\'')
      quoted = !quoted;
    else if (quoted)
      AppendHex(digits, static_cast<unsigned char>(c));
    else
      digits += c;
  }
  // 3. Pairs of hex digits; a pair that is not hex is skipped, a lone last character ignored.
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    int hi = HexValue(digits[i]);
    int lo = HexValue(digits[i + 1]);
    if (hi >= 0 && lo >= 0) out += static_cast<char>((hi << 4) | lo);
  }
  return out;
}

std::string BytesToText(const void* bytes, std::size_t count) {
  if (!bytes || count == 0) return std::string();
  return std::string(static_cast<const char*>(bytes), count);
}

}  // namespace QMXStrings
