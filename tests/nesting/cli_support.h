// Helpers shared by the batch tool's test suites: the oracle's Python and numbers of the
// tool's JSON report.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace clitest {

// The batch tool and the bundled samples.
inline const std::string kTool = TARVIN_BIN_DIR "/tarvin-nest";
inline const std::string kSamples = TARVIN_SOURCE_DIR "/samples";

// Debian's Python, which has shapely and ezdxf (a pyenv Python on the PATH may not).
inline const std::string kPython = "/usr/bin/python3";

// A number of the JSON text by key (the first occurrence); NaN when missing.
inline double JsonNumber(const std::string& json, const std::string& key) {
  const std::string pattern = "\"" + key + "\":";
  const std::size_t at = json.find(pattern);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + pattern.size(), nullptr);
}

// Whether the shapely oracles can run.
inline bool ShapelyAvailable() {
  return std::filesystem::exists(kPython) &&
         std::system((kPython + " -c 'import shapely' 2>/dev/null").c_str()) == 0;
}

}  // namespace clitest
