// Loading a part drawing as a part, with the reason when it is refused: the file cannot be
// read, holds nothing, has no closed contour, or is too large or not finite.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dxf/read_dxf.h"
#include "nesting/contour_loops.h"
#include "nesting/nest_part.h"

enum class PartLoadStatus {
  Ok,
  NotFound,         // no such file
  NotAFile,         // a folder or another non-regular file
  NotReadable,      // no read permission or another open error
  NotDxf,           // the DXF reader refused it
  NoEntities,       // nothing drawn besides start markers
  NoContours,       // the contours cannot be built
  NotFinite,        // coordinates that are not finite numbers
  TooLarge,         // wider or higher than PlateLimits::kMaxPartSize
  NoClosedContour,  // no closed contour that is material
  NoMemory,
};

// What nesting needs to know about a part's material.
struct PartGeometry {
  std::vector<ContourLoop> loops;  // MaterialLoops of the part
  double area = 0;                 // NetArea at scale 1, mm²
};

// Builds the part's contours when it has none and checks them. `what` names the part in the
// reason ("part drawing 'a.dxf'"); `reason` is an English sentence for logs and the batch tool
// (the window shows catalogue messages chosen by the status instead).
PartLoadStatus CheckPartGeometry(NestPart& part, const std::string& what, PartGeometry& geometry,
                                 std::string& reason);

struct PartLoadResult {
  PartLoadStatus status = PartLoadStatus::Ok;
  std::string reason;           // empty when Ok
  std::unique_ptr<NestPart> part;  // set only when Ok
  PartGeometry geometry;
  // What the reader met in the drawing: skipped kinds, units applied, curves, strays (the
  // count of pieces left out of closed contours is filled in once the contours are built).
  ReadReport report;
  bool Ok() const { return status == PartLoadStatus::Ok; }
};

// Reads a part drawing: every entity except start markers, exploded, named after the file
// (sanitized), base point (0, 0); then CheckPartGeometry. Messages of the DXF reader are not
// shown. Without `requireClosedContour` a drawing of open contours only is loaded too (the
// window adds such drawings as parts; the batch tool cannot nest them). A drawing refused for
// exploding into too many entities keeps the reader's report (explodeTooLarge).
PartLoadResult LoadPartDrawing(const std::string& path, bool requireClosedContour = true);
