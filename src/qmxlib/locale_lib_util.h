// LocaleLibUtil: message texts by number from the UTF-8 catalogue LocaleLib.<lang>.txt beside
// the program (one "number=text" a line, "\n", "\t" and "\\" escapes, '#' starts a comment line).
#pragma once

#include <initializer_list>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// One argument of FormatMessage: an integer, a real or a text.
class MessageArg {
 public:
  using Value = std::variant<long long, double, std::string>;

  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  MessageArg(I v) : value_(static_cast<long long>(v)) {}
  MessageArg(bool v) : value_(static_cast<long long>(v)) {}
  MessageArg(float v) : value_(static_cast<double>(v)) {}
  MessageArg(double v) : value_(v) {}
  MessageArg(const char* v) : value_(std::string(v ? v : "")) {}
  MessageArg(std::string_view v) : value_(std::string(v)) {}
  MessageArg(const std::string& v) : value_(v) {}
  MessageArg(std::string&& v) : value_(std::move(v)) {}

  const Value& value() const { return value_; }

 private:
  Value value_;
};

// Fills a printf-like pattern from typed arguments without ever handing the pattern to printf.
// Conversions: %d %i %u %x %X %o %c (integers), %f %F %e %E %g %G %a %A (reals), %s %S (texts),
// %% ; flags "-+ #0", a width and a precision up to 99 and the length modifiers h hh l ll L q j
// z t I I32 I64 are understood. An argument of another kind is converted (an integer for %f, a
// real truncated for %d, a number written out for %s; a text for %d or %f is inserted as it is).
// A conversion without an argument left, an unknown conversion, '*' or %n stays as literal text.
// Arguments beyond the pattern are ignored.
std::string FormatPattern(std::string_view pattern, const std::vector<MessageArg>& args);

class LocaleLibUtil {
 public:
  LocaleLibUtil() = default;
  ~LocaleLibUtil() = default;
  LocaleLibUtil(const LocaleLibUtil&) = delete;
  LocaleLibUtil& operator=(const LocaleLibUtil&) = delete;

  // Frees a catalogue already loaded, then loads `path`; true when it loaded.
  bool LoadLocaleLibrary(const std::string& path);
  // LoadLocaleLibrary; on failure shows "Load locale resource file \"<path>\" failed." with the
  // error icon and gives false.
  bool LoadLocaleLibraryOrReport(const std::string& path);
  // Frees the catalogue if loaded; always true.
  bool FreeLocaleLibrary();
  bool IsLoaded() const;

  // The text with that number; empty when there is none or nothing is loaded.
  std::string LoadMessage(int number) const;
  // The text with that number used as a pattern for FormatPattern.
  std::string FormatMessage(int number, const std::vector<MessageArg>& args) const;
  std::string FormatMessage(int number, std::initializer_list<MessageArg> args) const {
    return FormatMessage(number, std::vector<MessageArg>(args));
  }
  // Every number in the loaded catalogue, ascending.
  std::vector<int> Numbers() const;

  // Parses catalogue text into number -> text (comments, blank and malformed lines skipped;
  // a BOM, CR LF and LF accepted; a later line with the same number wins).
  static std::map<int, std::string> ParseCatalogue(std::string_view text);

  // The catalogue language: SetLanguage (when non-empty), else $TARVIN_LANG, else "zh_CN".
  static void SetLanguage(const std::string& language);
  static std::string Language();
  // ProgramFolder() + "LocaleLib.<Language()>.txt"; the zh_CN file when that language has none.
  static std::string DefaultCataloguePath();

 private:
  mutable std::shared_mutex mutex_;
  bool loaded_ = false;
  std::map<int, std::string> texts_;
};

// The program's one catalogue; loaded at start-up, read by every thread.
LocaleLibUtil& Locale();
// Lookups in Locale().
std::string LoadMessage(int number);
std::string FormatMessage(int number, const std::vector<MessageArg>& args);
inline std::string FormatMessage(int number, std::initializer_list<MessageArg> args) {
  return FormatMessage(number, std::vector<MessageArg>(args));
}
