// Fuzz target: any bytes as a drawing file, read with inserts exploded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxf/read_dxf.h"

namespace {

// Each input overwrites one scratch file, which the DXF reader then loads by its path; the read
// result is ignored, so an input passes unless reading it crashes or hangs.
std::string DrawingPath() {
  static std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_read_drawing_XXXXXX";
    // mkstemp creates the file and fills in the unique name; later runs reopen it by that name.
    int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = DrawingPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ReadDXF reader;
  reader.showMessages = false;
  reader.ReadDrawing(path, true);
  return 0;
}
