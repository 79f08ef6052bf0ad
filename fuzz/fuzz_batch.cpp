// Fuzz target: the batch path as a whole. Any bytes as a part drawing, loaded as a part (its
// checks and refusals included), three copies nested on a small plate, a stop after a while,
// and the nest drawing, the picture and the outlines written.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nesting/auto_nest_lib.h"
#include "nesting/layout_statistics.h"
#include "nesting/part_loading.h"
#include "nesting/parts_list.h"
#include "nesting/svg_view.h"

namespace {

// A file of our own under $TMPDIR, made once per process; `suffix` tells the files apart.
std::string FilePath(const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_batch_XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern + suffix;
}

// Parts with more shapes than this are read and checked but not nested: the engine's cost on
// long chains is a matter for the benchmarks, not for the fuzzer's time limit.
constexpr long kMaxNestedShapes = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string part = FilePath(".dxf");
  static const std::string nest = FilePath("_nest.dxf");
  if (size > 64 * 1024) return 0;
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  PartLoadResult loaded = LoadPartDrawing(part);
  if (!loaded.Ok()) return 0;
  if (static_cast<long>(loaded.part->shapes.shapes.Count()) > kMaxNestedShapes) return 0;

  List<NestPart*> parts;  // owns the part, as the batch tool's list does
  NestPart* p = loaded.part.release();
  parts.Append(p);
  const double area = loaded.geometry.area;
  {
    AutoNestLib engine;
    engine.settings.Long = 1000;
    engine.settings.Width = 500;
    engine.settings.PartToPlateSpace = 5;
    engine.settings.PartToPartSpace = 2;
    PartsList rows;
    AddToRows(rows, p, 3);
    CopyRows made;
    if (AddRowInstances(engine, rows, nullptr, made)) {
      engine.AutoNest(nullptr, nullptr, nullptr);
      LayUnplacedBeyondPlate(engine);
      const LayoutStatistics stats =
          ComputeLayoutStatistics(engine, [&](const NestPart*) { return area; });
      if (stats.copies.size() != 3) std::abort();
      engine.WriteNestDrawing(parts, nest);
      LayoutSvg(engine);
      LayoutOutlinesJson(engine, stats.copies,
                         [&](const NestPart*) { return &loaded.geometry.loops; });
    }
    engine.RemoveAllItems();
  }
  return 0;
}
