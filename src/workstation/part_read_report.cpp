// Read reports as catalogue texts.
#include "workstation/part_read_report.h"

#include "qmxlib/locale_lib_util.h"

// Turns the counters of one read report into catalogue lines in a fixed order, adding a line only
// for findings that occurred, so a report without findings gives an empty list.
std::vector<std::string> ReadReportMessages(const ReadReport& report) {
  std::vector<std::string> lines;
  if (report.UnitsConverted()) {
    std::string unit = ReadReport::UnitName(report.insUnits);
    // A unit code without a name is shown as its number.
    if (unit.empty()) unit = std::to_string(report.insUnits);
    lines.push_back(FormatMessage(41704, {unit, report.unitScale}));
  }
  if (!report.skippedKinds.empty()) {
    std::string kinds;
    // The separator goes in only once text is there: TEXT with 3 followed by HATCH with 1 gives
    // "TEXT 3, HATCH 1".
    for (const auto& [kind, count] : report.skippedKinds)
      kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    lines.push_back(FormatMessage(41705, {kinds}));
  }
  if (report.ellipses > 0 || report.splines > 0)
    lines.push_back(FormatMessage(41706, {report.ellipses, report.splines, report.curvePieces}));
  const struct {
    long count;
    int message;
  } counts[] = {{report.paperSpaceEntities, 41707},
                {report.incompleteEntities, 41708},
                {report.refusedInserts, 41709},
                {report.strayPieces, 41712}};
  for (const auto& c : counts)
    if (c.count > 0) lines.push_back(FormatMessage(c.message, {c.count}));
  return lines;
}
