// Helpers of the DXF tests: temporary files, DXF snippet builders, message recording.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../common/test_files.h"
#include "dxf/read_dxf.h"
#include "geometry/shape.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace dxftest {

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// Group code / value pairs with the code right-aligned in three columns.
inline std::string Groups(std::initializer_list<std::pair<int, std::string>> groups) {
  std::string out;
  for (const auto& [code, value] : groups) {
    std::string c = std::to_string(code);
    if (c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    out += c + "\n" + value + "\n";
  }
  return out;
}

// A LAYER table record.
inline std::string Layer(const std::string& name, int flags, int colour) {
  return Groups({{0, "LAYER"}, {2, name}, {70, std::to_string(flags)}, {62, std::to_string(colour)},
                 {6, "CONTINUOUS"}});
}

// A drawing with the given TABLES content, BLOCKS content and entities.
inline std::string Drawing(const std::string& entities, const std::string& layers = {},
                           const std::string& blocks = {}) {
  std::string s;
  if (!layers.empty())
    s += Groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"}}) + layers +
         Groups({{0, "ENDTAB"}, {0, "ENDSEC"}});
  if (!blocks.empty()) s += Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + blocks + Groups({{0, "ENDSEC"}});
  s += Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + entities + Groups({{0, "ENDSEC"}, {0, "EOF"}});
  return s;
}

inline std::string Block(const std::string& name, double x, double y, const std::string& body) {
  return Groups({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, std::to_string(x)},
                 {20, std::to_string(y)}, {30, "0"}, {3, name}}) +
         body + Groups({{0, "ENDBLK"}, {8, "0"}});
}

inline std::vector<Shape*> Shapes(const ReadDXF& reader) {
  std::vector<Shape*> out;
  for (Shape* s : *reader.output) out.push_back(s);
  return out;
}

// Records every message box and answers with the default button.
struct MessageRecorder {
  struct Box {
    std::string text;
    unsigned flags;
  };
  std::vector<Box> boxes;
  ScopedMessageHandler scope{[this](const std::string& text, const std::string&, unsigned flags) {
    boxes.push_back({text, flags});
    return DefaultButton(flags);
  }};
};

// Loads a small catalogue so that message numbers can be told apart by their text.
inline void LoadTestCatalogue() {
  static TempDir* dir = new TempDir();
  std::string path = dir->File("LocaleLib.test.txt");
  WriteFile(path, "6=unequal scales\n7=cannot read %s\n10023=no such file %s\n");
  Locale().LoadLocaleLibrary(path);
}

}  // namespace dxftest
