// ReadReport: units of $INSUNITS and the report's lines for the user.
#include <sstream>

#include "dxf/read_dxf.h"

namespace {

// Looks up $INSUNITS codes in one table, for a unit's name and its length in millimetres, and
// turns the counts gathered while reading a drawing into sentences for the user. Both lookups scan
// the same table, so name and factor agree for a code. Lines changes nothing and can be called
// repeatedly.
struct Unit {
  int code;
  const char* name;
  double millimetres;
};

// $INSUNITS values with a length (0 unitless and the angular ones are left out).
constexpr Unit kUnits[] = {
    {1, "inches", 25.4},           {2, "feet", 304.8},          {3, "miles", 1609344.0},
    {4, "millimetres", 1.0},       {5, "centimetres", 10.0},    {6, "metres", 1000.0},
    {7, "kilometres", 1e6},        {8, "microinches", 25.4e-6}, {9, "mils", 25.4e-3},
    {10, "yards", 914.4},          {11, "angstroms", 1e-7},     {12, "nanometres", 1e-6},
    {13, "microns", 1e-3},         {14, "decimetres", 100.0},   {15, "decametres", 1e4},
    {16, "hectometres", 1e5},      {17, "gigametres", 1e12},    {21, "US survey feet", 1200.0 / 3937.0 * 1000.0},
};

}  // namespace

std::string ReadReport::UnitName(int insUnits) {
  for (const Unit& u : kUnits)
    if (u.code == insUnits) return u.name;
  // An unlisted code such as 0 gives an empty name; MillimetresPerUnit gives 1 for it, so its
  // coordinates count as millimetres already.
  return {};
}

double ReadReport::MillimetresPerUnit(int insUnits) {
  for (const Unit& u : kUnits)
    if (u.code == insUnits) return u.millimetres;
  return 1;
}

std::vector<std::string> ReadReport::Lines() const {
  std::vector<std::string> lines;
  auto add = [&](const std::string& s) { lines.push_back(s); };
  if (UnitsConverted()) {
    std::ostringstream s;
    // The stream keeps six significant digits, so a scale of 304.8006 is shown as 304.801; the
    // text is for reading, not for calculating back.
    s << "units: drawing in " << UnitName(insUnits) << ", scaled by " << unitScale
      << " to millimetres";
    add(s.str());
  }
  if (!skippedKinds.empty()) {
    std::ostringstream s;
    s << "entities not read:";
    bool first = true;
    for (const auto& [kind, count] : skippedKinds) {
      // The separator goes before a kind, so no comma trails: two kinds give "entities not read: A
      // 3, B 1".
      s << (first ? " " : ", ") << kind << " " << count;
      first = false;
    }
    add(s.str());
  }
  if (ellipses > 0 || splines > 0) {
    std::ostringstream s;
    s << "curves: " << ellipses << " elliptical, " << splines << " spline, turned into "
      << curvePieces << " arcs and lines";
    add(s.str());
  }
  if (paperSpaceEntities > 0)
    add("paper space entities left out: " + std::to_string(paperSpaceEntities));
  if (incompleteEntities > 0)
    add("entities with missing or unusable data left out: " + std::to_string(incompleteEntities));
  if (refusedInserts > 0)
    add("inserts refused (block undefined, inserting itself, nested too deep or too many copies): " +
        std::to_string(refusedInserts));
  if (strayPieces > 0)
    add("stray pieces left out of closed contours: " + std::to_string(strayPieces));
  return lines;
}
