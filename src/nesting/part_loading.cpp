// Loading a part drawing as a part, with the reason when it is refused.
#include "nesting/part_loading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "dxf/read_dxf.h"
#include "geometry/insert.h"
#include "nesting/nest_geometry.h"
#include "nesting/plate_settings.h"
#include "nesting/text_output.h"

namespace fs = std::filesystem;

namespace {

PartLoadResult Refused(PartLoadStatus status, std::string reason) {
  PartLoadResult result;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

PartLoadStatus CheckPartGeometry(NestPart& part, const std::string& what, PartGeometry& geometry,
                                 std::string& reason) {
  reason.clear();
  if (part.contours.IsEmpty() && !part.BuildContours(nullptr)) {
    reason = what + ": its contours cannot be built";
    return PartLoadStatus::NoContours;
  }
  RealPointType lo, hi;
  ShapeListBounds(part.shapes.shapes, lo, hi, false);
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
      !std::isfinite(hi.y)) {
    reason = what + " has coordinates that are not finite numbers";
    return PartLoadStatus::NotFinite;
  }
  if (hi.x - lo.x > PlateLimits::kMaxPartSize || hi.y - lo.y > PlateLimits::kMaxPartSize) {
    std::ostringstream s;
    s << what << " is " << ShortNumber(hi.x - lo.x) << " x " << ShortNumber(hi.y - lo.y)
      << " mm; parts larger than " << PlateLimits::kMaxPartSize << " mm are refused";
    reason = s.str();
    return PartLoadStatus::TooLarge;
  }
  geometry.loops = MaterialLoops(part);
  if (geometry.loops.empty()) {
    reason = what + " has no closed contour; a part needs a closed outer contour";
    return PartLoadStatus::NoClosedContour;
  }
  geometry.area = NetArea(geometry.loops);
  return PartLoadStatus::Ok;
}

PartLoadResult LoadPartDrawing(const std::string& path, bool requireClosedContour) {
  std::error_code ec;
  if (!fs::exists(path, ec))
    return Refused(PartLoadStatus::NotFound, "cannot open part drawing '" + path + "': no such file");
  if (!fs::is_regular_file(path, ec))
    return Refused(PartLoadStatus::NotAFile,
                   "cannot open part drawing '" + path + "': not a regular file");
  if (access(path.c_str(), R_OK) != 0)
    return Refused(PartLoadStatus::NotReadable,
                   "cannot open part drawing '" + path + "': " + std::strerror(errno));
  ReadDXF reader;
  reader.showMessages = false;
  if (reader.output == nullptr) return Refused(PartLoadStatus::NoMemory, "out of memory");
  const int read = reader.ReadDrawingNormalised(path, true);
  if (read != 0 && reader.report.explodeTooLarge > 0) {
    std::ostringstream s;
    s << "part drawing '" << path << "' is refused: its blocks would explode into more than "
      << ReadDXF::kMaxExplodedShapes << " entities (blocks inserting blocks many times)";
    PartLoadResult refused = Refused(PartLoadStatus::TooLarge, s.str());
    refused.report = reader.report;
    return refused;
  }
  if (read != 0)
    return Refused(PartLoadStatus::NotDxf,
                   "cannot read part drawing '" + path + "': not a readable DXF drawing");
  const ReadReport report = reader.report;
  // Start markers mark points of a drawing; they are not part geometry.
  for (Node<Shape*>* n = reader.output->FirstNode(); n != nullptr;) {
    Node<Shape*>* next = n->next;
    if (n->data->type == ShapeInsert && static_cast<Insert*>(n->data)->IsStartMarker())
      reader.output->Delete(n);
    n = next;
  }
  reader.outputCursor->Reset();
  if (reader.output->IsEmpty())
    return Refused(PartLoadStatus::NoEntities,
                   "part drawing '" + path + "' contains no drawing entities");
  // Where the part was drawn does not matter for nesting: a part drawn farther from the origin
  // than any plate reaches is moved so that its extents start at the origin, and the engine
  // works with small coordinates (at 1e10 mm a part loses its shape to rounding, and its areas
  // their precision). Parts drawn near the origin keep their coordinates.
  {
    RealPointType lo, hi;
    ShapeListBounds(*reader.output, lo, hi, false);
    const double reach = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(hi.x),
                                   std::fabs(hi.y)});
    if (std::isfinite(reach) && reach > PlateLimits::kMaxPlateSize)
      for (Shape* shape : *reader.output) shape->Move(-lo.x, -lo.y);
  }
  PartLoadResult result;
  result.report = report;
  result.part = std::make_unique<NestPart>();
  if (!result.part->CopyShapesFrom(*reader.output))
    return Refused(PartLoadStatus::NoMemory, "out of memory reading '" + path + "'");
  result.part->name = fs::path(path).stem().string();
  result.part->SanitizeName();
  // START (in any case) and the empty name are the cut-in flags' block; a part drawn in a file
  // of that name gets a name of its own, as the part dialog refuses that name.
  if (result.part->name.empty() || result.part->IsStartPart())
    result.part->name = AppendIndex(result.part->name.empty() ? "PART" : result.part->name, 1);
  result.part->basePoint = RealPointType(0, 0);
  result.status = CheckPartGeometry(*result.part, "part drawing '" + path + "'", result.geometry,
                                    result.reason);
  result.report.strayPieces = static_cast<long>(result.part->strayShapes.size());
  if (result.status == PartLoadStatus::NoClosedContour && !requireClosedContour) {
    result.status = PartLoadStatus::Ok;
    result.reason.clear();
  }
  if (!result.Ok()) result.part.reset();
  return result;
}
