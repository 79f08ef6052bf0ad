// AutoNestLib: opening and writing nest drawings (parts as blocks, placed parts as INSERTs).
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_set>

#include "dxf/write_dxf.h"
#include "geometry/shape.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/qmx_files.h"

namespace {

// Fixed notation with six decimals, independent of the C locale ("12.500000").
std::string FixedSix(double value) {
  // The largest double has 309 digits before the point, so sign, point and six decimals make 317
  // characters at most and any finite value fits.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return "0.000000";
  return std::string(buffer, result.ptr);
}

struct LayerDefinition {
  const char* name;
  const char* colour;
};

// Layer 0 is written with colour 7 and the others with their own number, the same mapping as
// LayerDxfColour; a change to one belongs in the other too.
constexpr LayerDefinition kNestLayers[] = {
    {"0", "7"}, {"1", "1"}, {"2", "2"}, {"3", "3"},
    {"4", "4"}, {"5", "5"}, {"6", "6"}, {"8", "8"},
};

// Writes one block per part, with the part's base point as the block's base. Shapes go out in the
// part's own coordinates; pose and scale belong to the inserts written later.
void WriteBlocks(WriteDXF& dxf, List<NestPart*>& parts) {
  dxf.WriteSectionStart();
  dxf.WriteBlocksName();
  for (NestPart* part : parts) {
    if (!part) continue;
    dxf.WriteBlockStart(part->name, "0", part->basePoint.x, part->basePoint.y, 0);
    for (const Shape* shape : part->shapes.shapes) {
      if (!shape) continue;
      if (shape->type == ShapeInsert)
        dxf.WriteMarker("0");
      else
        dxf.WriteShape(*shape);
    }
    dxf.WriteBlockEnd();
  }
  dxf.WriteSectionEnd();
}

}  // namespace

// The cursor is cleared before the read, so it is reset even when the read fails. A result of 0
// from the reader counts as success.
bool AutoNestLib::OpenNestDrawing(const std::string& fileName, ReadDXFEx& reader) {
  layoutCursor.Clear();
  return reader.ReadNestDrawing(fileName, &layoutCursor) == 0;
}

bool AutoNestLib::WriteNestDrawing(List<NestPart*>& parts, const std::string& fileName) {
  QMXFiles::SetAttributesQuietly(fileName, QMXFiles::kAttributeNormal);
  WriteDXF dxf;
  if (dxf.Open(fileName) != 0) return false;

  dxf.WriteSectionStart();
  dxf.WriteHeaderName();
  dxf.WriteAcadVer("AC1009");
  dxf.WriteHeaderVariable("$LIMMIN", " 10\n0.0\n 20\n0.0");
  // The value is raw DXF group text: a sheet of 3000 by 1500 gives group 10 with 3000.000000 and
  // group 20 with 1500.000000.
  dxf.WriteHeaderVariable("$LIMMAX",
                          " 10\n" + FixedSix(settings.Long) + "\n 20\n" + FixedSix(settings.Width));
  dxf.WriteSectionEnd();

  dxf.WriteSectionStart();
  dxf.WriteTablesName();
  dxf.WriteTableStart("LAYER");
  for (const LayerDefinition& layer : kNestLayers)
    dxf.WriteLayer(layer.name, layer.colour, "CONTINUOUS");
  dxf.WriteTableEnd();
  dxf.WriteSectionEnd();

  // Must come before WriteBlocks: inserts refer to blocks by name, so two parts sharing a name
  // would become indistinguishable, and a rename between blocks and inserts would break the
  // references.
  MakePartNamesUnique(parts);
  WriteBlocks(dxf, parts);

  dxf.WriteSectionStart();
  dxf.WriteEntitiesName();
  dxf.WriteRectangle("0", 0, 0, 0, settings.Long, settings.Width);
  // A copy whose part is not among the written blocks (left behind when its part went) would
  // name a block the drawing lacks; its part pointer is only compared, never followed.
  std::unordered_set<const NestPart*> written;
  for (const NestPart* part : parts) written.insert(part);
  for (NestInsertSet* item : layout) {
    // A null entry in parts ends up in the set as well, so the null test on the item's part has to
    // stay ahead of the lookup.
    if (!item || !item->part || written.count(item->part) == 0) continue;
    dxf.WriteInsert(item->part->name, std::to_string(item->layer),
                    item->basePoint.x + item->offsetX, item->basePoint.y + item->offsetY, 0,
                    item->scaleX, item->scaleY, std::fabs(item->scaleX), item->angle);
  }
  dxf.WriteSectionEnd();
  dxf.WriteEof();
  return dxf.Close() == 0;
}
