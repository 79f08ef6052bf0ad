// Encoding of DXF values: text in memory is UTF-8, files from Chinese Windows CAD are GBK.
#pragma once

#include <string>
#include <string_view>

namespace DxfText {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// A value read from a file as UTF-8: valid UTF-8 is kept, anything else is decoded from
// GBK (CP936); bytes that are not valid GBK either are kept as they are, so nothing is lost.
std::string Decode(std::string_view raw);

// A UTF-8 text in the file's code page (GBK). Text that cannot be expressed in GBK, or that is
// not UTF-8 to begin with, is written as it is.
std::string Encode(std::string_view text);

}  // namespace DxfText
