// Text helpers of the entity text form and the undo store: splitting and the hex codec.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace QMXStrings {

// before = text in front of the first `separator`, after = the text behind it; without
// an occurrence before = text and after = empty. `text` may alias either output.
void SplitAt(const std::string& text, std::string_view separator, std::string& before,
             std::string& after);

// Two uppercase hexadecimal digits per byte, in order.
std::string BytesToHex(const void* bytes, std::size_t count);
inline std::string BytesToHex(std::string_view bytes) { return BytesToHex(bytes.data(), bytes.size()); }

// Decodes pairs of hex digits (either case) into bytes; pairs that are not hex are skipped.
// Also accepts 'quoted' stretches (each character taken as itself) and chr(n)/c(n)/h(n)/r(n)
// character codes. The result may contain zero bytes.
std::string HexToBytes(std::string_view text);

// Exactly `count` bytes (zero bytes included); empty for null or a count of 0.
std::string BytesToText(const void* bytes, std::size_t count);

}  // namespace QMXStrings
