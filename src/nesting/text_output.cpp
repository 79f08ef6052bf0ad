// Text forms for the files the nesting tools write.
#include "nesting/text_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

// Builds the strings through which text and numbers enter JSON and XML. JsonString and XmlText
// pass their input through ValidUtf8 first and then escape byte by byte, which cannot split a
// character because the bytes they escape are ASCII. JsonNumber keeps full precision, while
// ShortNumber rounds for compact output.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    // The high bits of the first byte give the sequence length; 0 marks a byte that cannot start
    // one, such as 0x80.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      const unsigned cp = len == 2 ? ((c & 0x1F) << 6 | (s[i + 1] & 0x3F))
                          : len == 3 ? ((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F))
                                     : ((c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 |
                                        (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F));
      // Rejects overlong forms, surrogates and values beyond Unicode: C0 AF decodes to 0x2F, which
      // is below 0x80.
      ok = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
           (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte lets the next one start afresh: E2 41 becomes U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : ValidUtf8(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[32];
  // to_chars writes no closing null, so the end of the text comes from result.ptr.
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (const char ch : ValidUtf8(text)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // dropped.
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
    }
  }
  return out;
}

std::string ShortNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // -0.0004 prints as "-0.000" and has shrunk to "-0" by now.
  if (s == "-0") s = "0";
  return s;
}
