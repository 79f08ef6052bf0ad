// UTF-8 validation and GBK conversion through POSIX iconv.
#include "dxf/dxf_text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace DxfText {
namespace {

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// Converts the whole input or fails; a partial conversion counts as failure.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  // An unsupported pair of code pages gives -1 here; the false result lets ConvertGbk try its
  // second name.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  bool ok = true;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      // The resize may move the storage, so dst is rebuilt from the count of bytes written. iconv
      // has already advanced src and srcLeft, and the next call goes on where this one stopped.
      std::size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: not valid in the source code page
    break;
  }
  // A call without input writes out whatever the converter still holds; it must come before the
  // unused tail is cut off.
  if (ok && iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) ok = false;
  iconv_close(cd);
  if (ok) out.resize(out.size() - dstLeft);
  return ok;
}

bool ConvertGbk(bool toGbk, std::string_view in, std::string& out) {
  // CP936 is the Windows form of GBK (it has the euro sign); plain GBK where it is missing.
  if (toGbk) return Convert("CP936", "UTF-8", in, out) || Convert("GBK", "UTF-8", in, out);
  return Convert("UTF-8", "CP936", in, out) || Convert("UTF-8", "GBK", in, out);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so neither
    // range is accepted as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its followers must all be present: with two bytes left and extra = 2, the
    // third is missing and the text is refused.
    if (n - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Checks the decoded value: E0 80 80 gives 0 in three bytes, an overlong form, and ED A0 80
    // gives 0xD800, a surrogate.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string Decode(std::string_view raw) {
  // UTF-8 is tested first because many UTF-8 sequences can also be read as GBK pairs and would
  // turn into other characters.
  if (IsAscii(raw) || IsValidUtf8(raw)) return std::string(raw);
  std::string out;
  if (ConvertGbk(false, raw, out)) return out;
  return std::string(raw);
}

std::string Encode(std::string_view text) {
  // Bytes that Decode had to keep as they were fail the UTF-8 test here and go back out unchanged.
  if (IsAscii(text) || !IsValidUtf8(text)) return std::string(text);
  std::string out;
  if (ConvertGbk(true, text, out)) return out;
  return std::string(text);
}

}  // namespace DxfText
