// Text helpers of the entity text form, the undo store and the text-file readers: splitting,
// line reading and the hex codec.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace QMXStrings {

// before = text in front of the first `separator`, after = the text behind it; without
// an occurrence before = text and after = empty. `text` may alias either output.
void SplitAt(const std::string& text, std::string_view separator, std::string& before,
             std::string& after);

// Drops a leading UTF-8 byte-order mark from `text`.
inline void SkipByteOrderMark(std::string_view& text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
}

// Takes the next line off the front of `text`: everything before the first "\n" (which is
// dropped too), without a trailing "\r"; the rest of the text when there is no "\n".
inline std::string_view NextLine(std::string_view& text) {
  std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Two uppercase hexadecimal digits per byte, in order.
std::string BytesToHex(const void* bytes, std::size_t count);
inline std::string BytesToHex(std::string_view bytes) { return BytesToHex(bytes.data(), bytes.size()); }

// Decodes pairs of hex digits (either case) into bytes; pairs that are not hex are skipped.
// Also accepts 'quoted' stretches (each character taken as itself) and chr(n) character codes
// ("chr" in any case). The result may contain zero bytes.
std::string HexToBytes(std::string_view text);

// Exactly `count` bytes (zero bytes included); empty for null or a count of 0.
std::string BytesToText(const void* bytes, std::size_t count);

}  // namespace QMXStrings
