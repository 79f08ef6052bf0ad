// IniDocument: an INI file held in memory, keeping the file's order, comments and blank lines.
// Sections and keys match without regard to case (ASCII); LF and CR LF lines are read alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument {
 public:
  // Replaces the content with the parsed text. Lines before the first section header belong
  // to an unnamed section. A key line is "key=value"; blanks around key and value are dropped.
  // Lines that are neither (comments starting with ';' or '#', blank or malformed lines) are
  // kept as they are.
  void Parse(std::string_view text);
  // The text to store: one line per entry, LF line ends.
  std::string ToText() const;

  // The value of the key, or nothing when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets the value, adding the key at the end of its section (the section at the end of the
  // document when missing). Line breaks in the value end it: only the first line is kept.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key; false when it was not there.
  bool Erase(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section) const;
  // Section names and the keys of a section, in file order.
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Line {
    std::string key;  // empty for lines that are not key lines
    std::string value;
    std::string raw;  // the text of lines that are not key lines
  };
  struct Section {
    std::string name;
    bool hasHeader = false;
    std::vector<Line> lines;
  };
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);

  std::vector<Section> sections_;
};

// ASCII case-insensitive comparisons used by both INI classes.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
