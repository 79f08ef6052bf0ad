// Text forms for the files the nesting tools write: JSON strings and numbers, XML text and the
// short numbers of pictures.
#pragma once

#include <string>

// Valid UTF-8 stays; every byte of an invalid sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& text);
// A JSON string literal with quotes (invalid UTF-8 replaced, control characters escaped).
std::string JsonString(const std::string& text);
// Shortest text that reads back as the same double; "0" for NaN and infinities (JSON has none).
std::string JsonNumber(double v);
// Text for an XML element or attribute: & < > " escaped, control characters dropped.
std::string XmlText(const std::string& text);
// At most three decimals, trailing zeros and "-0" dropped ("12.5", "0", "-3.25").
std::string ShortNumber(double v);
