// The in-memory INI document behind QMXIniFile.
#include "qmxlib/ini_document.h"

#include <iterator>

#include "qmxlib/qmx_strings.h"

namespace {

// Keeps an INI text as a list of sections, each with its lines, so that single values can change
// while comments and order survive. Parse rebuilds the list, the lookups and edits work on it, and
// ToText writes it out. An empty key marks a line kept as raw text, a rule Parse and Set both
// protect. Lookups take the first match and skip the headerless section, so keys before the first
// header are stored but not found.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view FirstLine(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

void IniDocument::Parse(std::string_view text) {
  sections_.clear();
  // The headerless section comes first so that sections_.back() exists for lines before the first
  // header.
  sections_.push_back(Section{});
  QMXStrings::SkipByteOrderMark(text);
  while (!text.empty()) {
    std::string_view line = QMXStrings::NextLine(text);
    std::string_view trimmed = Trim(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[') {
      std::size_t close = trimmed.find(']');
      // A '[' line without ']' falls through and is treated like other lines: "[a=b" becomes the
      // key "[a".
      if (close != std::string_view::npos) {
        Section s;
        s.name = std::string(Trim(trimmed.substr(1, close - 1)));
        s.hasHeader = true;
        sections_.push_back(std::move(s));
        continue;
      }
    }
    Line l;
    std::size_t eq = trimmed.find('=');
    bool comment = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
    // The first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c". "=x"
    // stays raw, as its key would be empty.
    if (!comment && eq != std::string_view::npos && !Trim(trimmed.substr(0, eq)).empty()) {
      l.key = std::string(Trim(trimmed.substr(0, eq)));
      l.value = std::string(Trim(trimmed.substr(eq + 1)));
    } else {
      l.raw = std::string(line);
    }
    sections_.back().lines.push_back(std::move(l));
  }
}

// Key lines come out without blanks around '=': "a = 1" is written as "a=1".
std::string IniDocument::ToText() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.hasHeader) out += "[" + s.name + "]\n";
    for (const Line& l : s.lines) out += l.key.empty() ? l.raw + "\n" : l.key + "=" + l.value + "\n";
  }
  return out;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (s.hasHeader && EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

// The pointer aims into sections_ and goes stale when that vector grows or is parsed anew.
IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (s.hasHeader && EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(Trim(section));
  if (!s) return std::nullopt;
  for (const Line& l : s->lines)
    if (!l.key.empty() && EqualsNoCase(l.key, Trim(key))) return l.value;
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  // A line break left in a name or key would turn into separate lines at the next Parse.
  section = Trim(FirstLine(section));
  key = Trim(FirstLine(key));
  value = Trim(FirstLine(value));
  // ToText would write the empty raw text for such a line and lose the value.
  if (key.empty()) return;
  Section* s = FindSection(section);
  if (!s) {
    Section added;
    added.name = std::string(section);
    added.hasHeader = true;
    sections_.push_back(std::move(added));
    // Taken after push_back, which may move the sections to new memory.
    s = &sections_.back();
  }
  for (Line& l : s->lines)
    if (!l.key.empty() && EqualsNoCase(l.key, key)) {
      l.value = std::string(value);
      return;
    }
  // After the section's last key line, so trailing blank lines stay between sections.
  auto at = s->lines.end();
  // Steps back over blank lines only: after "a=1", "; note" and an empty line, the new key lands
  // between the note and the empty line.
  while (at != s->lines.begin() && std::prev(at)->key.empty() && Trim(std::prev(at)->raw).empty())
    --at;
  s->lines.insert(at, Line{std::string(key), std::string(value), std::string()});
}

bool IniDocument::Erase(std::string_view section, std::string_view key) {
  Section* s = FindSection(Trim(section));
  if (!s) return false;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
    if (!it->key.empty() && EqualsNoCase(it->key, Trim(key))) {
      // Only the first match goes, so a later duplicate becomes the one Get finds. The iterator is
      // invalid after erase, hence the immediate return.
      s->lines.erase(it);
      return true;
    }
  return false;
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(Trim(section)) != nullptr;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (s.hasHeader) names.push_back(s.name);
  return names;
}

// Reads the first section of that name only and lists repeated keys as often as they occur; an
// unknown section gives an empty list.
std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(Trim(section)))
    for (const Line& l : s->lines)
      if (!l.key.empty()) keys.push_back(l.key);
  return keys;
}
