// The message catalogue and the type-checked pattern formatter.
#include "qmxlib/locale_lib_util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include "qmxlib/app_services.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_strings.h"

namespace {

// ---- pattern formatting ---------------------------------------------------------------------

struct Conversion {
  // Keeps each flag once. A width or precision of -1 means not given, unlike 0: "%.0f" drops the
  // decimals, "%f" prints six.
  std::string flags;
  int width = -1;
  int precision = -1;
  char kind = 0;
};

// Parses the conversion starting at pattern[i] == '%'; returns its length or 0 when it is not
// one this formatter fills.
std::size_t ParseConversion(std::string_view pattern, std::size_t i, Conversion& c) {
  // Reads flags, width, precision, length modifier and kind in printf's order: "%-5.2lld" stores
  // '-', 5, 2 and 'd' and returns 8. When it returns 0 the caller must discard c, which may be
  // half filled.
  std::size_t j = i + 1;
  auto more = [&] { return j < pattern.size(); };
  while (more() && std::string_view("-+ #0").find(pattern[j]) != std::string_view::npos) {
    if (c.flags.find(pattern[j]) == std::string::npos) c.flags += pattern[j];
    ++j;
  }
  auto number = [&](int& out) {
    int value = 0, digits = 0;
    while (more() && pattern[j] >= '0' && pattern[j] <= '9') {
      value = value * 10 + (pattern[j] - '0');
      ++j;
      if (++digits > 2) return false;  // widths and precisions above 99 are not filled
    }
    // Reached without digits too, so "%.f" gets precision 0, as in printf.
    out = value;
    return true;
  };
  if (more() && pattern[j] >= '1' && pattern[j] <= '9' && !number(c.width)) return 0;
  if (more() && pattern[j] == '.') {
    ++j;
    if (!number(c.precision)) return 0;
  }
  // Length modifiers carry no meaning here: the argument's own type decides.
  if (pattern.substr(j, 3) == "I64" || pattern.substr(j, 3) == "I32")
    j += 3;
  else if (pattern.substr(j, 2) == "hh" || pattern.substr(j, 2) == "ll")
    j += 2;
  else if (more() && std::string_view("hlLqjztI").find(pattern[j]) != std::string_view::npos)
    ++j;
  if (!more()) return 0;
  char k = pattern[j];
  if (std::string_view("diuxXocfFeEgGaAsS").find(k) == std::string_view::npos) return 0;
  c.kind = k;
  return j + 1 - i;
}

// A printf format made only of validated pieces, for one value of a known type.
std::string Spec(const Conversion& c, const char* length, char kind) {
  // The caller supplies the length and kind that fit its value, so "%05hd" becomes "%05lld". '#'
  // is dropped for d and u, where printf leaves it undefined.
  std::string f = "%";
  for (char flag : c.flags)
    if (flag != '#' || std::string_view("oxXfFeEgGaA").find(kind) != std::string_view::npos)
      f += flag;
  if (c.width >= 0) f += std::to_string(c.width);
  if (c.precision >= 0) {
    f += '.';
    f += std::to_string(c.precision);
  }
  f += length;
  f += kind;
  return f;
}

template <class V>
std::string Print(const std::string& format, V value) {
  char buffer[512];  // width and precision are at most 99, reals print in %e/%g/%a or small %f
  int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  if (n < 0) return std::string();
  // snprintf returns the full length without the terminator, so a result of exactly 512 was
  // already cut and needs the second pass.
  if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, n);
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// Precision cuts before width pads, so "%-6.3s" turns "abcd" into "abc" plus three blanks. Both
// count bytes, not characters.
std::string PadText(const Conversion& c, std::string text) {
  if (c.precision >= 0 && text.size() > static_cast<std::size_t>(c.precision)) {
    // Cut at a character boundary of the UTF-8 text.
    std::size_t cut = static_cast<std::size_t>(c.precision);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  if (c.width > 0 && text.size() < static_cast<std::size_t>(c.width)) {
    std::string pad(static_cast<std::size_t>(c.width) - text.size(), ' ');
    text = c.flags.find('-') != std::string::npos ? text + pad : pad + text;
  }
  return text;
}

// Encodes one code point in one to four bytes: 0x20AC gives E2 82 AC. Zero, negatives, surrogates
// and values above 0x10FFFF give an empty string.
std::string Utf8(long long code) {
  if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::string();
  auto u = static_cast<unsigned>(code);
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// Precision is dropped for 'c' because PadText could cut a multi-byte character with it. The
// unsigned kinds see 64 bits, so -1 under %x prints sixteen f digits.
std::string FormatInteger(const Conversion& c, long long v) {
  switch (c.kind) {
    case 'c':
      return PadText(Conversion{c.flags, c.width, -1, 's'}, Utf8(v));
    case 'd':
    case 'i':
      return Print(Spec(c, "ll", 'd'), v);
    default:  // u x X o
      return Print(Spec(c, "ll", c.kind), static_cast<unsigned long long>(v));
  }
}

// Below 1e40 at most 40 integer digits, 99 decimals, a point and a sign come out, which fits
// Print's first buffer. Infinity and NaN keep their kind.
std::string FormatReal(const Conversion& c, double v) {
  // %f of a huge value would print hundreds of digits; %e says the same in a few.
  char kind = c.kind;
  if ((kind == 'f' || kind == 'F') && std::isfinite(v) && std::fabs(v) >= 1e40) kind = 'e';
  return Print(Spec(c, "", kind), v);
}

std::string RealAsText(double v) { return Print(std::string("%.15g"), v); }

bool IsIntegerKind(char k) { return std::string_view("diuxXoc").find(k) != std::string_view::npos; }
bool IsRealKind(char k) { return std::string_view("fFeEgGaA").find(k) != std::string_view::npos; }

// The argument's stored type picks the branch, so a mismatched kind converts the value instead of
// misreading it. %d with -3.9 gives -3; with 1e19, beyond long long, it gives "1e+19".
std::string FormatOne(const Conversion& c, const MessageArg& arg) {
  const MessageArg::Value& v = arg.value();
  if (const auto* i = std::get_if<long long>(&v)) {
    if (IsIntegerKind(c.kind)) return FormatInteger(c, *i);
    if (IsRealKind(c.kind)) return FormatReal(c, static_cast<double>(*i));
    return PadText(c, std::to_string(*i));
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (IsRealKind(c.kind)) return FormatReal(c, *d);
    if (IsIntegerKind(c.kind)) {
      // Truncate toward zero when it fits; otherwise the real says more than any integer.
      if (std::isfinite(*d) && std::fabs(*d) < 9.2e18)
        return FormatInteger(c, static_cast<long long>(*d));
      return PadText(Conversion{c.flags, c.width, -1, 's'}, RealAsText(*d));
    }
    return PadText(c, RealAsText(*d));
  }
  const std::string& text = std::get<std::string>(v);
  if (c.kind == 's' || c.kind == 'S') return PadText(c, text);
  // Width is kept but precision dropped: "%.1f" given "n/a" would otherwise print just "n".
  return PadText(Conversion{c.flags, c.width, -1, 's'}, text);
}

// ---- catalogue ------------------------------------------------------------------------------

std::string Unescape(std::string_view text) {
  // Both characters of an escape are consumed together, so an escaped backslash before an n does
  // not become a line break. Unknown escapes and a final backslash stay as written.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == 'n' || n == 't' || n == '\\') {
        out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::mutex& LanguageMutex() {
  static std::mutex m;
  return m;
}
// Returns a reference to shared state: hold LanguageMutex for as long as it is used.
std::string& LanguageOverride() {
  static std::string language;
  return language;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Swaps each fillable conversion for the next argument: "%d%% of %s" with 50 and "disk" gives "50%
// of disk". Inserted text is not scanned again, so a '%' inside an argument stays literal.
std::string FormatPattern(std::string_view pattern, const std::vector<MessageArg>& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '%') {
      out += pattern[i++];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    Conversion c;
    std::size_t length = ParseConversion(pattern, i, c);
    // An unfilled conversion uses up no argument: "%n %d" with 7 gives "%n 7". Only its '%' is
    // copied here; the rest follows as ordinary text.
    if (length == 0 || next >= args.size()) {
      // Not fillable: keep the text as written.
      out += pattern[i++];
      continue;
    }
    out += FormatOne(c, args[next++]);
    i += length;
  }
  return out;
}

// Blanks may stand before the number and before '=', but those after '=' belong to the text: "12 =
// Hi" stores " Hi" under 12.
std::map<int, std::string> LocaleLibUtil::ParseCatalogue(std::string_view text) {
  std::map<int, std::string> texts;
  QMXStrings::SkipByteOrderMark(text);
  while (!text.empty()) {
    std::string_view line = QMXStrings::NextLine(text);
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == '#') continue;
    long long number = 0;
    std::size_t digits = 0;
    // Ten digits cover the int range without overflowing long long. An eleventh stays in the line
    // and fails the '=' test; 2147483648 is read but refused by the limit check.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 10) {
      number = number * 10 + (line[i] - '0');
      ++i;
      ++digits;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (digits == 0 || i >= line.size() || line[i] != '=' ||
        number > std::numeric_limits<int>::max())
      continue;
    texts[static_cast<int>(number)] = Unescape(line.substr(i + 1));
  }
  return texts;
}

// Freeing first means a failed load leaves no catalogue at all. Reading and parsing happen without
// the lock, so readers wait only for the swap but find no texts meanwhile. FreeLocaleLibrary locks
// mutex_ itself and must not be called under guard. An empty file counts as loaded.
bool LocaleLibUtil::LoadLocaleLibrary(const std::string& path) {
  FreeLocaleLibrary();
  if (path.empty() || !IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::map<int, std::string> texts = ParseCatalogue(content);
  std::unique_lock<std::shared_mutex> guard(mutex_);
  texts_ = std::move(texts);
  loaded_ = true;
  return true;
}

bool LocaleLibUtil::LoadLocaleLibraryOrReport(const std::string& path) {
  if (LoadLocaleLibrary(path)) return true;
  ShowMessageBox("Load locale resource file \"" + path + "\" failed.",
                 MessageBoxFlags::kOk | MessageBoxFlags::kIconError);
  return false;
}

bool LocaleLibUtil::FreeLocaleLibrary() {
  std::unique_lock<std::shared_mutex> guard(mutex_);
  texts_.clear();
  loaded_ = false;
  return true;
}

bool LocaleLibUtil::IsLoaded() const {
  std::shared_lock<std::shared_mutex> guard(mutex_);
  return loaded_;
}

// Returns a copy made under the shared lock; a reference could dangle once another thread loads or
// frees the catalogue.
std::string LocaleLibUtil::LoadMessage(int number) const {
  std::shared_lock<std::shared_mutex> guard(mutex_);
  auto it = texts_.find(number);
  return it == texts_.end() ? std::string() : it->second;
}

// The lock is released before formatting starts. An unknown number gives an empty pattern and so
// an empty result.
std::string LocaleLibUtil::FormatMessage(int number, const std::vector<MessageArg>& args) const {
  return FormatPattern(LoadMessage(number), args);
}

std::vector<int> LocaleLibUtil::Numbers() const {
  std::shared_lock<std::shared_mutex> guard(mutex_);
  std::vector<int> numbers;
  numbers.reserve(texts_.size());
  for (const auto& entry : texts_) numbers.push_back(entry.first);
  return numbers;
}

// Reloads nothing: the choice counts from the next DefaultCataloguePath call. An empty string
// hands the choice back to the environment.
void LocaleLibUtil::SetLanguage(const std::string& language) {
  std::lock_guard<std::mutex> guard(LanguageMutex());
  LanguageOverride() = language;
}

std::string LocaleLibUtil::Language() {
  {
    std::lock_guard<std::mutex> guard(LanguageMutex());
    if (!LanguageOverride().empty()) return LanguageOverride();
  }
  const char* env = std::getenv("TARVIN_LANG");
  std::string language = env ? env : "";
  // Only a plain language tag may become part of a file name.
  bool plain = !language.empty() && language.size() <= 16;
  // "de_DE" passes, while "de_DE.UTF-8" or a value with a slash falls back to zh_CN.
  for (char ch : language)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '-'))
      plain = false;
  return plain ? language : std::string("zh_CN");
}

// The folder is joined as it is, so it must end in a separator. The fallback path is returned
// unchecked; a missing file shows up when loading.
std::string LocaleLibUtil::DefaultCataloguePath() {
  std::string folder = ProgramFolder();
  std::string path = folder + "LocaleLib." + Language() + ".txt";
  if (!IsRegularFile(path)) path = folder + "LocaleLib.zh_CN.txt";
  return path;
}

// Built on first use, with nothing loaded, so lookups give empty strings until a load succeeds.
LocaleLibUtil& Locale() {
  static LocaleLibUtil locale;
  return locale;
}

std::string LoadMessage(int number) { return Locale().LoadMessage(number); }

std::string FormatMessage(int number, const std::vector<MessageArg>& args) {
  return Locale().FormatMessage(number, args);
}
