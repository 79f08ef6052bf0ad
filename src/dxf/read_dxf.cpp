// ReadDXF: the line scanner, layers, block lookup and the drawing-level procedures.
#include "dxf/read_dxf.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <new>

#include "dxf/dxf_text_codec.h"
#include "geometry/shape.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_files.h"

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// atol over a byte range that need not be NUL-terminated; saturates instead of overflowing.
long IntegerOf(std::string_view s) {
  // Holds a sign and 62 digits, more than a long can have. Leading zeros are skipped, so a longer
  // run that is cut here still makes strtol saturate.
  char buffer[64];
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  std::size_t n = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) buffer[n++] = s[i++];
  while (i < s.size() && s[i] == '0') ++i;  // leading zeros never change the value
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < sizeof(buffer) - 1) buffer[n++] = s[i++];
  buffer[n] = '\0';
  errno = 0;
  return std::strtol(buffer, nullptr, 10);
}

// Reals are read with a decimal point whatever LC_NUMERIC the process has switched to (a GUI
// toolkit may set it from the user's environment, with a decimal comma).
locale_t CNumericLocale() {
  // Made once and kept for the life of the process; when it cannot be made it is null, and the
  // callers fall back to plain strtod.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

std::string WithoutLineEnd(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return std::string(s);
}

double RealOf(const std::string& s) {
  locale_t c = CNumericLocale();
  return c ? strtod_l(s.c_str(), nullptr, c) : std::strtod(s.c_str(), nullptr);
}

}  // namespace

// A failed allocation leaves a null pointer instead of throwing, so code that uses output or
// outputCursor has to allow for null.
ReadDXF::ReadDXF() {
  output = new (std::nothrow) List<Shape*>();
  if (output) outputCursor = new (std::nothrow) ListIteror<Shape*>(*output);
}

ReadDXF::~ReadDXF() {
  Close();
  ClearSegments();
  delete outputCursor;
  delete output;
}

int ReadDXF::Open(const std::string& path) {
  Close();
  lineLength_ = 0;
  return file_.Open(path) ? 0 : 1;
}

// The block index, the stack and the exploded counts hold byte positions of this file, so they
// must go with it, and the budget of block reads starts again. The output and the report stay,
// since ReadDrawing closes the file before its caller looks at them.
void ReadDXF::Close() {
  file_.Close();
  blockIndexBuilt_ = false;
  blocksByRawName_.clear();
  blocksByDecodedName_.clear();
  blockStack_.clear();
  blockReads_ = 0;
  explodedCounts_.clear();
  countingBlocks_.clear();
}

int ReadDXF::ReadLine() {
  // At most 4094 characters are stored, which leaves room for the NUL that LineReal needs to stop
  // at.
  lineLength_ = file_.ReadLine(line_, kLineBufferSize - 2);
  line_[lineLength_] = '\0';
  return lineLength_ == 0 ? 1 : 0;
}

int ReadDXF::SeekLine(std::string_view wanted, std::string_view stop) {
  return SeekLine(wanted, {}, stop, {});
}

// Whole lines are compared, line end and leading blanks included: "  0\n" does not match a code
// written as "0\n". That is why ReadDrawingNormalised has a second try with padded codes. With
// both stops empty the search runs to the end of the file.
int ReadDXF::SeekLine(std::string_view wanted1, std::string_view wanted2, std::string_view stop1,
                      std::string_view stop2) {
  while (ReadLine() == 0) {
    std::string_view l = CurrentLine();
    if ((!wanted1.empty() && l == wanted1) || (!wanted2.empty() && l == wanted2)) return 0;
    if ((!stop1.empty() && l == stop1) || (!stop2.empty() && l == stop2)) return 1;
  }
  return 1;
}

std::string ReadDXF::LineValue() const { return WithoutLineEnd(CurrentLine()); }

double ReadDXF::LineReal() const {
  locale_t c = CNumericLocale();
  return c ? strtod_l(line_, nullptr, c) : std::strtod(line_, nullptr);
}

long ReadDXF::LineInteger() const { return IntegerOf(CurrentLine()); }

bool ReadDXF::SeekValue(std::string_view wanted, std::string_view stop) {
  return SeekLine(wanted, stop) == 0 && ReadLine() == 0;
}

int ReadDXF::LayerNumberOf(std::string_view name) {
  if (name.size() >= 4) {
    static constexpr char kPrefix[] = "caxa";
    bool prefixed = true;
    // Setting bit 0x20 turns a capital letter into its small one: 'C' (0x43) compares as 'c'
    // (0x63).
    for (int i = 0; i < 4; ++i)
      if ((name[i] | 0x20) != kPrefix[i]) prefixed = false;
    if (prefixed) name.remove_prefix(4);
  }
  long v = IntegerOf(name);
  // A long can be wider than an int, so the value is clamped before the cast; 3000000000 gives
  // INT_MAX.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool ReadDXF::IsHiddenLayer(std::string_view name) const {
  return hiddenLayers.find(std::string(name)) != hiddenLayers.end();
}

void ReadDXF::ScanLayerTable() {
  hiddenLayers.clear();
  if (!IsOpen()) return;
  Rewind();
  for (;;) {
    if (SeekLine("  0\n", {}) != 0 || ReadLine() != 0) return;
    // The table's own heading has LAYER behind a "  2" line, not behind "  0", so only the records
    // themselves get past this test.
    if (CurrentLine() != "LAYER\n") continue;
    if (SeekLine("  2\n", {}) != 0 || ReadLine() != 0) return;
    std::string name = LineValue();
    // Both searches below start from here, so the flags and the colour are found in either order.
    // The \"  0\" stop keeps them inside this record.
    std::uint64_t position = Tell();
    if (!SeekValue(" 70\n", "  0\n")) return;
    long flags = IntegerOf(Trimmed(CurrentLine()));
    SeekTo(position);
    long colour = SeekValue(" 62\n", "  0\n") ? IntegerOf(Trimmed(CurrentLine())) : 0;
    SeekTo(position);
    if ((flags & 1) || (flags & 2) || colour < 0) hiddenLayers.insert(name);
  }
}

int ReadDXF::FindEntitiesSection() {
  if (!IsOpen()) return 1;
  Rewind();
  // "  0" SECTION "  2" ENTITIES: a file without section markers is no drawing, whatever
  // entity-like lines it holds.
  for (;;) {
    if (SeekLine("  0\n", {}) != 0 || ReadLine() != 0) return 1;
    if (CurrentLine() != "SECTION\n") continue;
    if (ReadLine() != 0) return 1;
    if (CurrentLine() != "  2\n") continue;
    if (ReadLine() != 0) return 1;
    if (CurrentLine() == "ENTITIES\n") return 0;
  }
}

void ReadDXF::BuildBlockIndex() {
  blockIndexBuilt_ = true;
  blocksByRawName_.clear();
  blocksByDecodedName_.clear();
  Rewind();
  for (;;) {
    if (SeekLine("  0\n", {}) != 0 || ReadLine() != 0) return;
    if (CurrentLine() != "BLOCK\n") continue;
    if (SeekLine("  2\n", {}) != 0) return;
    bool atEnd = ReadLine() != 0;
    std::string name = LineValue();
    std::uint64_t position = Tell();
    // emplace keeps the entry already present, so the first of several blocks with the same name
    // wins.
    blocksByRawName_.emplace(name, position);
    blocksByDecodedName_.emplace(DxfText::Decode(name), position);
    if (atEnd) return;
  }
}

// Leaves the file somewhere else, even on failure when the index had to be built, so a caller that
// goes on scanning must save its position first. The decoded lookup lets a name written in GBK
// match the same name written in UTF-8.
int ReadDXF::FindBlock(const std::string& name) {
  if (!IsOpen()) return 1;
  if (!blockIndexBuilt_) BuildBlockIndex();
  auto it = blocksByRawName_.find(name);
  if (it == blocksByRawName_.end()) {
    it = blocksByDecodedName_.find(DxfText::Decode(name));
    if (it == blocksByDecodedName_.end()) return 1;
  }
  SeekTo(it->second);
  return 0;
}

int ReadDXF::ReadBlock(const std::string& name, const RealPointType& p, double sx, double sy,
                       double r, RealPointType& base, bool explodeInserts, bool keepStartMarkers) {
  return ReadBlockAt(name, Placement(), p, sx, sy, r, base, explodeInserts, keepStartMarkers);
}

// Expands one block in the middle of another scan: saves the position, jumps to the block, reads
// its entities through ReadEntity and jumps back. ReadEntity can come here again for a nested
// insert, so each exit has to restore the position, and blockStack_ must be popped once for each
// push.
int ReadDXF::ReadBlockAt(const std::string& name, const Placement& outer, const RealPointType& p,
                         double sx, double sy, double r, RealPointType& base,
                         bool explodeInserts, bool keepStartMarkers) {
  std::uint64_t saved = Tell();
  if (FindBlock(name) != 0) {
    SeekTo(saved);
    return 1;
  }
  // The position behind the name line identifies the block, so a cycle is noticed even when the
  // same block is reached through differently encoded names.
  std::uint64_t blockPosition = Tell();
  bool cycle = false;
  for (std::uint64_t open : blockStack_)
    if (open == blockPosition) cycle = true;
  // The increment comes last in the condition, so an insert refused as a cycle or as too deep uses
  // up nothing of the kMaxBlockReads budget.
  if (cycle || blockStack_.size() >= static_cast<std::size_t>(kMaxBlockDepth) ||
      ++blockReads_ > kMaxBlockReads) {
    SeekTo(saved);
    return 1;
  }
  // The rest of the BLOCK record, behind its name; the base point is required.
  std::vector<DxfGroup> header;
  // ReadGroups stops at the first entity's 0 group, so the 10 and 20 values below belong to the
  // BLOCK record and not to a shape inside it.
  ReadGroups(header);
  bool hasX = false, hasY = false;
  for (const DxfGroup& g : header) {
    if (g.code == 10 && !hasX) {
      base.x = RealOf(g.value);
      hasX = true;
    } else if (g.code == 20 && !hasY) {
      base.y = RealOf(g.value);
      hasY = true;
    }
  }
  if (!hasX || !hasY) {
    SeekTo(saved);
    return 1;
  }
  blockStack_.push_back(blockPosition);
  // A point goes through the block's own placement first and then through the outer one. With a
  // block scale of 2 and an outer scale of 3, a length of 1 comes out as 6.
  const Placement at = outer.After(Placement::Of(base, p, sx, sy, r));
  while (ReadEntity("ENDBLK\n", at, explodeInserts, keepStartMarkers) == 0) {
  }
  blockStack_.pop_back();
  SeekTo(saved);
  return 0;
}

// Takes lines in pairs, a code and then its value, so that a value reading "  0" is consumed as a
// value. The code line that ends the entity is given back by seeking to its start, where the next
// ReadEntity looks for it.
int ReadDXF::ReadGroups(std::vector<DxfGroup>& groups) {
  groups.clear();
  constexpr std::size_t kMaxValue = 1 << 16;
  for (;;) {
    const std::uint64_t before = Tell();
    if (ReadLine() != 0) return 1;
    std::string_view code = Trimmed(CurrentLine());
    bool number = !code.empty() && code.size() <= 6;
    for (std::size_t i = 0; number && i < code.size(); ++i)
      if (!(code[i] >= '0' && code[i] <= '9') && !(i == 0 && code[i] == '-')) number = false;
    // IntegerOf also gives 0 for a lone "-", which passes the character test above but ends the
    // entity here like a 0 group.
    if (!number || IntegerOf(code) == 0) {
      // The next entity (or a line that is no group code: the scan resumes there).
      SeekTo(before);
      return 0;
    }
    DxfGroup group;
    group.code = static_cast<int>(IntegerOf(code));
    if (ReadLine() != 0) return 1;
    // A long value arrives in pieces, and only the last ends in '\n': 5000 characters and a line
    // end come as 4094 and 907. Text beyond kMaxValue is read but dropped, so the pairing of codes
    // and values holds.
    for (;;) {
      std::string_view piece = CurrentLine();
      const bool complete = !piece.empty() && piece.back() == '\n';
      if (complete) piece.remove_suffix(1);
      if (group.value.size() < kMaxValue) group.value.append(piece.substr(0, kMaxValue - group.value.size()));
      // When the file ends inside the value, the part read is still kept as a group; the next
      // round then finds the end and gives 1.
      if (complete || ReadLine() != 0) break;
    }
    groups.push_back(std::move(group));
  }
}

int ReadDXF::ReadNextEntity(std::string_view terminator, const RealPointType& b,
                            const RealPointType& p, double sx, double sy, double r,
                            bool explodeInserts, bool keepStartMarkers) {
  return ReadEntity(terminator, Placement::Of(b, p, sx, sy, r), explodeInserts,
                    keepStartMarkers);
}

// One step of the scan: finds the next "  0" line, takes the name behind it, collects the groups
// and hands them to the reader for that kind. Callers repeat it while it gives 0. The groups are
// read before the dispatch, so a reader may move the file or recurse only if it leaves the file
// behind them.
int ReadDXF::ReadEntity(std::string_view terminator, const Placement& at, bool explodeInserts,
                        bool keepStartMarkers) {
  if (outputLimitHit_) return 2;
  if (SeekLine("  0\n", {}) != 0 || ReadLine() != 0) return 1;
  const std::string name = WithoutLineEnd(CurrentLine());
  if (CurrentLine() == terminator) return 1;
  enum Kind { kLine, kCircle, kArc, kInsert, kText, kPoint, kLwPolyline, kPolyline, kEllipse, kSpline };
  static const std::pair<std::string_view, Kind> kKinds[] = {
      {"LINE", kLine},     {"CIRCLE", kCircle},         {"ARC", kArc},
      {"INSERT", kInsert}, {"TEXT", kText},             {"POINT", kPoint},
      {"LWPOLYLINE", kLwPolyline}, {"POLYLINE", kPolyline}, {"ELLIPSE", kEllipse},
      {"SPLINE", kSpline}};
  const Kind* kind = nullptr;
  for (const auto& entry : kKinds)
    if (name == entry.first) kind = &entry.second;
  if (!kind) {
    // These names only mark the file's structure, or belong to an entity read elsewhere, so they
    // are not reported as kinds passed over.
    static const std::string_view kStructure[] = {"SECTION", "ENDSEC", "SEQEND", "VERTEX", "BLOCK",
                                                  "ENDBLK",  "EOF",    "TABLE",  "ENDTAB"};
    bool structure = false;
    for (std::string_view s : kStructure) structure = structure || name == s;
    // The drawing is read up to EOF, past the end of the entities; counting stops here so that
    // later records are not reported. Within a block the terminator is ENDBLK and this does not
    // apply.
    if (name == "ENDSEC" && terminator == "EOF\n") countSkipped_ = false;
    // Once 1000 different kinds are recorded, counting stops altogether, which bounds the map for
    // a damaged file.
    if (countSkipped_ && !structure && !name.empty() && report.skippedKinds.size() < 1000)
      ++report.skippedKinds[name];
    // Passed over as code/value pairs, so that a value reading "  0" is not taken for the
    // start of the next entity.
    std::vector<DxfGroup> skipped;
    return ReadGroups(skipped) == 0 ? 0 : 1;
  }
  std::vector<DxfGroup> groups;
  // An entity cut off by the end of the file is still given to its reader with the groups it has;
  // the 1 that stops the scan is returned afterwards.
  const bool cutOff = ReadGroups(groups) != 0;
  int result = 0;
  switch (*kind) {
    case kLine: result = ReadLineEntity(groups, at); break;
    case kCircle: result = ReadCircleEntity(groups, at, false); break;
    case kArc: result = ReadCircleEntity(groups, at, true); break;
    case kInsert: result = ReadInsertEntity(groups, at, explodeInserts, keepStartMarkers); break;
    case kText: result = ReadTextEntity(groups, at); break;
    case kPoint: result = ReadPointEntity(groups, at); break;
    case kLwPolyline: result = ReadLwPolylineEntity(groups, at); break;
    case kPolyline: result = ReadPolylineEntity(groups, at); break;
    case kEllipse: result = ReadEllipseEntity(groups, at); break;
    case kSpline: result = ReadSplineEntity(groups, at); break;
  }
  // Failure outranks the end of the file: a cut-off entity that also failed must give 2, or
  // ReadDrawing would take it for a normal end.
  if (result == 2) return 2;
  return cutOff ? 1 : result;
}

void ReadDXF::ScanHeaderUnits() {
  report.insUnits = 0;
  report.unitScale = 1;
  Rewind();
  if (SeekLine("HEADER\n", "ENDSEC\n") != 0) return;
  if (SeekLine("$INSUNITS\n", "ENDSEC\n") != 0) return;
  // The next header variable starts with a "  9" line, so stopping there keeps another variable's
  // 70 group from being taken as the unit.
  if (!SeekValue(" 70\n", "  9\n")) return;
  long units = IntegerOf(Trimmed(CurrentLine()));
  // A value out of range leaves the defaults, no unit and scale 1, so the coordinates stay as
  // written.
  if (units < 0 || units > 100) return;
  report.insUnits = static_cast<int>(units);
  // The unit is reported even when conversion is switched off; only the scale then stays at 1.
  if (convertUnits) report.unitScale = ReadReport::MillimetresPerUnit(report.insUnits);
}

// The report is reset before ScanHeaderUnits writes the unit into it, and the layers are scanned
// before the entities because hiddenLayers must be complete by then. Each scan rewinds for itself.
// When the file cannot be opened, the earlier output and report are left alone.
int ReadDXF::ReadDrawing(const std::string& path, bool explodeInserts) {
  if (Open(path) != 0) return 1;
  ClearOutput();
  outputLimitHit_ = false;
  countSkipped_ = true;
  report = ReadReport();
  ScanLayerTable();
  ScanHeaderUnits();
  if (FindEntitiesSection() != 0) {
    Close();
    return 1;
  }
  const RealPointType origin(0, 0);
  // With base and insertion point both at the origin, this only scales: at a unitScale of 10, the
  // point (2, 3) becomes (20, 30).
  const Placement top =
      Placement::Of(origin, origin, report.unitScale, report.unitScale, 0);
  int result;
  do {
    result = ReadEntity("EOF\n", top, explodeInserts, true);
  } while (result == 0);
  Close();
  // A result of 1 is the normal way out, whether at the EOF line or at the bare end of the file;
  // only 2 counts as failure.
  return result == 2 ? 1 : 0;
}

int ReadDXF::NormaliseGroupCodes(const std::string& sourcePath, const std::string& targetPath) {
  DxfLineFile source;
  if (!source.Open(sourcePath)) return 1;
  std::FILE* target = std::fopen(targetPath.c_str(), "wb");
  if (!target) return 1;
  char buffer[kLineBufferSize];
  bool ok = true;
  for (std::uint64_t number = 0;; ++number) {
    std::size_t n = source.ReadLine(buffer, kLineBufferSize - 2);
    if (n == 0) break;
    // Lines are counted from 0, so even ones hold group codes and odd ones their values, which are
    // copied unchanged apart from the folded line end.
    if (number % 2 == 1) {
      ok = std::fwrite(buffer, 1, n, target) == n;
    } else {
      std::string_view code = Trimmed(std::string_view(buffer, n));
      // Blanks that bring a short code to three columns: "0" gets 2 and "10" gets 1, while "100"
      // gets none.
      int pad = (code.size() == 1 || code.size() == 2) ? 3 - static_cast<int>(code.size()) : 0;
      ok = std::fprintf(target, "%*s%ld\n", pad, "", IntegerOf(code)) > 0;
    }
    if (!ok) break;
  }
  // The last buffered bytes are written by fclose, so a full disk may show only here.
  if (std::fclose(target) != 0) ok = false;
  return ok ? 0 : 1;
}

int ReadDXF::ReadDrawingNormalised(const std::string& path, bool explodeInserts) {
  int r = ReadDrawing(path, explodeInserts);
  // A drawing refused for its exploded size would be refused again after padding its codes, so the
  // second try is skipped.
  if (r != 1 || report.explodeTooLarge > 0) return r;
  std::string temporary = QMXFiles::TemporaryFileName();
  if (temporary.empty()) return 1;
  if (NormaliseGroupCodes(path, temporary) != 0) {
    std::remove(temporary.c_str());
    return 1;
  }
  // This second reading starts with a fresh output and report, so nothing from the first try is
  // left in them.
  r = ReadDrawing(temporary, explodeInserts);
  std::remove(temporary.c_str());
  return r;
}

int ReadDXF::ReadDrawingWithMessages(const std::string& path, bool explodeInserts) {
  if (ReadDrawingNormalised(path, explodeInserts) != 1) return 0;
  ClearOutput();
  std::error_code ec;
  // With an error code the check does not throw; a path that cannot be examined counts as absent
  // and gets the second message.
  if (std::filesystem::exists(path, ec))
    ShowMessageBox(FormatMessage(7, {path}), MessageBoxFlags::kOk | MessageBoxFlags::kIconError);
  else
    ShowMessageBox(FormatMessage(10023, {path}),
                   MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
  return 1;
}

// Works through the cursor when there is one; the list is cleared directly only when the cursor
// could not be allocated.
void ReadDXF::ClearOutput() {
  if (outputCursor) outputCursor->Clear();
  else if (output) output->Clear();
}

