// tarvin-nest: nests DXF part drawings on one plate without a display, with the same engine
// calls as the workstation's automatic nesting, and writes the nest drawing and reports.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "dxf/read_dxf.h"
#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_geometry.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/locale_lib_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOffPlate = 3;
constexpr int kExitStopped = 130;

// Limits that keep a run finite: the position search scans the plate in steps of the spacing
// and drops parts from the top of everything placed.
constexpr double kMaxPlateSize = 100000.0;  // mm
constexpr double kMaxPartSize = 100000.0;   // mm
constexpr double kMaxSpace = 10000.0;       // mm
constexpr double kMinPartSpace = 0.5;       // the engine's lower limit of the part spacing
constexpr long kMaxCopies = 20000;
// Largest distance between an exported polygon and the arc it stands for.
constexpr double kFlattenError = 0.005;  // mm
constexpr int kMaxArcPieces = 4096;
// A part counts as on the plate when its outline box lies within the plate by this much.
constexpr double kOnPlateSlack = 1e-6;  // mm
constexpr double kPi = static_cast<double>(geo::Pi);

const char kUsage[] =
    "usage: tarvin-nest [options] PART.dxf[:AMOUNT]... -o NEST.dxf\n"
    "  --nest FILE.dxf        take the parts and amounts from a nest drawing\n"
    "  --plate LxW            plate length and width in mm (default 10000x3000)\n"
    "  --margin MM            part-to-plate space (default 20)\n"
    "  --spacing MM           part-to-part space (default 20, at least 0.5)\n"
    "  --fine                 finer rotation steps (QuickNest off)\n"
    "  --with-inner           inner contours (layers 2, 3) take part in collisions\n"
    "  --with-mark            marking contours (layer 6) take part in collisions\n"
    "  --cutins               generate cut-in flags for the whole layout after nesting\n"
    "  --svg FILE.svg         picture of the plate, the parts and the cut-in flags\n"
    "  --json FILE|-          report of the run ('-' for standard output)\n"
    "  --outlines FILE.json   outline polygons of every placed part\n"
    "  --quiet                no progress and no summary\n"
    "  --optimise SECONDS     after nesting, search a denser layout for this long\n"
    "  --iterations N         budget of part moves per worker (with a seed: repeatable)\n"
    "  --seed N               seed of the optimising search (default 1)\n"
    "  --threads N            workers of the optimising search (default 2)\n"
    "  --rotations LIST|N     optimiser angles: a list as drawn ('0,180'; one angle as '90,')\n"
    "                         or N equal steps from the smallest rectangle (default 4)\n"
    "  --no-mirror            the optimiser does not mirror parts\n"
    "  -h, --help             this text\n"
    "Exit codes: 0 every copy on the plate, 3 some copies beyond the plate, 1 error,\n"
    "2 usage, 130 stopped by Ctrl-C (the layout so far is written).\n"
    "Status texts come from the message catalogue of $TARVIN_LANG (zh_CN by default, or en).\n";

// ---------------------------------------------------------------------------------------------
// Stop by Ctrl-C: the first press asks the engine to stop, the second ends the program.

std::atomic<std::uint8_t> g_stop{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  if (g_stop.load(std::memory_order_relaxed) != 0) _exit(kExitStopped);
  g_stop.store(1, std::memory_order_relaxed);
}

void InstallInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Options.

struct PartArg {
  std::string path;
  long amount = 1;
};

struct Options {
  std::vector<PartArg> parts;
  std::string nestFile;
  std::string output;
  std::string svg;
  std::string json;
  std::string outlines;
  double plateLong = PlateSettings{}.Long;
  double plateWidth = PlateSettings{}.Width;
  double margin = 20.0;
  double spacing = 20.0;
  bool fine = false;
  bool withInner = false;
  bool withMark = false;
  bool cutins = false;
  bool quiet = false;
  // Optimising search after the greedy nesting.
  bool optimise = false;
  bool optimiseTimed = false;  // --optimise given
  std::string optimiserTuning;   // the last option that tunes the search, for a clear error
  OptimiseOptions optimiser;
};

class UsageError {
 public:
  explicit UsageError(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class RunError {
 public:
  explicit RunError(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A finite number written out completely ("12", "0.5", "1e3"); nothing else.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool ParseWhole(const std::string& text, long& value) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' ||
                        text[0] == '+'))
    return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

double ParseLength(const std::string& option, const std::string& text, double min, double max,
                   bool minIncluded) {
  double value = 0;
  if (!ParseNumber(text, value))
    throw UsageError(option + ": '" + text + "' is not a number of millimetres");
  if (minIncluded ? value < min : value <= min) {
    std::ostringstream s;
    s << option << ": " << text << " mm is too small (must be " << (minIncluded ? "at least " : "more than ")
      << min << " mm)";
    throw UsageError(s.str());
  }
  if (value > max) {
    std::ostringstream s;
    s << option << ": " << text << " mm is too large (at most " << max << " mm)";
    throw UsageError(s.str());
  }
  return value;
}

// "PATH" (amount 1) or "PATH:AMOUNT"; an existing file whose name holds a colon is taken whole.
PartArg ParsePartArg(const std::string& arg) {
  PartArg part;
  part.path = arg;
  std::error_code ec;
  const std::size_t colon = arg.rfind(':');
  if (colon == std::string::npos || fs::exists(arg, ec)) return part;
  part.path = arg.substr(0, colon);
  const std::string amountText = arg.substr(colon + 1);
  long amount = 0;
  if (!ParseWhole(amountText, amount))
    throw UsageError("'" + arg + "': the amount '" + amountText + "' is not a whole number");
  if (amount < 1)
    throw UsageError("'" + arg + "': the amount must be at least 1");
  if (amount > kMaxCopies)
    throw UsageError("'" + arg + "': the amount must not exceed " + std::to_string(kMaxCopies));
  if (part.path.empty()) throw UsageError("'" + arg + "': no file name before the amount");
  part.amount = amount;
  return part;
}

// ---------------------------------------------------------------------------------------------
// Options of the optimising search.

std::vector<double> ParseRotations(const std::string& text, int& steps) {
  std::vector<double> angles;
  long n = 0;
  if (text.find(',') == std::string::npos) {
    if (!ParseWhole(text, n) || n < 1 || n > 360)
      throw UsageError("--rotations: '" + text + "' is neither a list of angles nor a number of "
                       "steps from 1 to 360");
    steps = static_cast<int>(n);
    return angles;
  }
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    double a = 0;
    if (!item.empty() || comma < text.size()) {
      if (!ParseNumber(item, a) || std::fabs(a) > 3600)
        throw UsageError("--rotations: '" + item + "' is not an angle in degrees");
      angles.push_back(a);
    }
    from = comma + 1;
  }
  if (angles.empty()) throw UsageError("--rotations: no angle given");
  return angles;
}

template <typename Next>
bool ParseOptimiseOption(const std::string& arg, Next& next, Options& o) {
  long n = 0;
  if (arg == "--optimise" || arg == "--optimize") {
    const std::string text = next();
    if (!ParseNumber(text, o.optimiser.seconds) || o.optimiser.seconds <= 0 ||
        o.optimiser.seconds > 1e6)
      throw UsageError("--optimise: '" + text + "' is not a number of seconds above 0");
    o.optimise = true;
    o.optimiseTimed = true;
  } else if (arg == "--iterations") {
    const std::string text = next();
    if (!ParseWhole(text, n) || n < 1)
      throw UsageError("--iterations: '" + text + "' is not a whole number of at least 1");
    o.optimiser.iterations = n;
    o.optimise = true;
  } else if (arg == "--seed") {
    const std::string text = next();
    if (!ParseWhole(text, n) || n < 0)
      throw UsageError("--seed: '" + text + "' is not a whole number of at least 0");
    o.optimiser.seed = static_cast<std::uint64_t>(n);
  } else if (arg == "--threads") {
    const std::string text = next();
    if (!ParseWhole(text, n) || n < 1 || n > 16)
      throw UsageError("--threads: '" + text + "' is not a whole number from 1 to 16");
    o.optimiser.threads = static_cast<int>(n);
  } else if (arg == "--rotations") {
    o.optimiser.rotations = ParseRotations(next(), o.optimiser.rotationSteps);
  } else if (arg == "--no-mirror") {
    o.optimiser.mirror = false;
  } else {
    return false;
  }
  if (arg != "--optimise" && arg != "--optimize" && arg != "--iterations") o.optimiserTuning = arg;
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o.parts.push_back(ParsePartArg(arg));
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    auto next = [&]() -> std::string {
      if (hasInlineValue) return value;
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    auto flag = [&](bool& target) {
      if (hasInlineValue) throw UsageError(arg + " takes no value");
      target = true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(kExitOk);
    } else if (arg == "-o" || arg == "--output") {
      o.output = next();
    } else if (arg == "--nest") {
      o.nestFile = next();
    } else if (arg == "--svg") {
      o.svg = next();
    } else if (arg == "--json") {
      o.json = next();
    } else if (arg == "--outlines") {
      o.outlines = next();
    } else if (arg == "--plate") {
      const std::string text = next();
      const std::size_t x = text.find_first_of("xX");
      if (x == std::string::npos)
        throw UsageError("--plate: '" + text + "' is not LENGTHxWIDTH (e.g. 3000x1500)");
      o.plateLong = ParseLength("--plate length", text.substr(0, x), 0, kMaxPlateSize, false);
      o.plateWidth = ParseLength("--plate width", text.substr(x + 1), 0, kMaxPlateSize, false);
    } else if (arg == "--margin") {
      o.margin = ParseLength("--margin", next(), 0, kMaxSpace, true);
    } else if (arg == "--spacing") {
      o.spacing = ParseLength("--spacing", next(), kMinPartSpace, kMaxSpace, true);
    } else if (arg == "--fine") {
      flag(o.fine);
    } else if (arg == "--with-inner") {
      flag(o.withInner);
    } else if (arg == "--with-mark") {
      flag(o.withMark);
    } else if (arg == "--cutins") {
      flag(o.cutins);
    } else if (ParseOptimiseOption(arg, next, o)) {
    } else if (arg == "--quiet" || arg == "-q") {
      flag(o.quiet);
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  // --iterations alone leaves the search without a clock, so a run repeats exactly.
  if (o.optimise && !o.optimiseTimed) o.optimiser.seconds = 0;
  if (!o.optimise && !o.optimiserTuning.empty())
    throw UsageError(o.optimiserTuning + " needs --optimise SECONDS or --iterations N");
  if (o.output.empty()) throw UsageError("no output drawing given (-o NEST.dxf)");
  if (o.parts.empty() && o.nestFile.empty())
    throw UsageError("no part drawings given (PART.dxf[:AMOUNT]... or --nest FILE.dxf)");
  return o;
}

// ---------------------------------------------------------------------------------------------
// Output files: written beside the target and renamed over it only when complete.

void CheckOutputPath(const std::string& option, const std::string& path) {
  if (path.empty() || path == "-") return;
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw UsageError(option + ": '" + path + "' is a folder");
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) parent = ".";
  if (!fs::is_directory(parent, ec))
    throw RunError(option + ": the folder of '" + path + "' does not exist");
  if (access(parent.c_str(), W_OK) != 0)
    throw RunError(option + ": cannot write into the folder of '" + path + "'");
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  const std::string temp = path + ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Valid UTF-8 stays; every byte of an invalid sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      const unsigned cp = len == 2 ? ((c & 0x1F) << 6 | (s[i + 1] & 0x3F))
                          : len == 3 ? ((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F))
                                     : ((c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 |
                                        (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F));
      ok = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
           (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : ValidUtf8(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (const char ch : ValidUtf8(text)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
    }
  }
  return out;
}

// Shortest text that reads back as the same double (JSON has no NaN; none reaches here).
std::string Num(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

// Short form for pictures.
std::string Coord(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// ---------------------------------------------------------------------------------------------
// Contour geometry: exact signed areas with circular segments, and flattened polygons.

struct Pt {
  double x = 0, y = 0;
};

double Dist(const Pt& a, const Pt& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Cross(const Pt& a, const Pt& b) { return a.x * b.y - b.x * a.y; }

// Counter-clockwise sweep of an arc in degrees, in (0, 360]; equal angles mean a full turn.
double SweepOf(const RealArcType& arc) {
  double sweep = std::fmod(arc.endAngle - arc.startAngle, 360.0);
  if (sweep <= 0) sweep += 360.0;
  return sweep;
}

Pt ArcPoint(const RealArcType& arc, double degrees) {
  const double a = degrees * kPi / 180.0;
  return Pt{arc.centre.x + arc.radius * std::cos(a), arc.centre.y + arc.radius * std::sin(a)};
}

int ArcPieces(double radius, double sweepDegrees) {
  if (radius <= kFlattenError) return 1;
  const double step = 2.0 * std::acos(1.0 - kFlattenError / radius);  // radians per piece
  const double n = std::ceil(sweepDegrees * kPi / 180.0 / step);
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxArcPieces)));
}

// One curve of a contour: its end points, its area term when run forward and its points.
struct Curve {
  Pt start, end;
  double forwardArea = 0;  // contribution to the signed area when run from start to end
  std::vector<Pt> points;  // from start to end inclusive
  bool closedAlone = false;
};

bool CurveOf(const Shape* shape, Curve& c) {
  switch (shape->type) {
    case ShapeLine: {
      const auto* line = static_cast<const Line*>(shape);
      c.start = {line->start.x, line->start.y};
      c.end = {line->end.x, line->end.y};
      c.forwardArea = Cross(c.start, c.end) / 2;
      c.points = {c.start, c.end};
      return true;
    }
    case ShapeArc: {
      const auto* arc = static_cast<const RealArcType*>(shape);
      const double sweep = SweepOf(*arc);
      const double theta = sweep * kPi / 180.0;
      c.start = ArcPoint(*arc, arc->startAngle);
      c.end = ArcPoint(*arc, arc->startAngle + sweep);
      c.forwardArea =
          Cross(c.start, c.end) / 2 + arc->radius * arc->radius / 2 * (theta - std::sin(theta));
      const int n = ArcPieces(arc->radius, sweep);
      c.points.clear();
      for (int k = 0; k <= n; ++k) c.points.push_back(ArcPoint(*arc, arc->startAngle + sweep * k / n));
      c.closedAlone = sweep >= 360.0;
      return true;
    }
    case ShapeCircle: {
      const auto* circle = static_cast<const Circle*>(shape);
      RealArcType arc(circle->centre.x, circle->centre.y, circle->radius, 0, 360);
      const bool ok = CurveOf(&arc, c);
      c.closedAlone = true;
      return ok;
    }
    case ShapePLine: {
      const auto* pline = static_cast<const PLine*>(shape);
      if (pline->Count() < 2) return false;
      c.points.clear();
      for (int i = 0; i < pline->Count(); ++i)
        c.points.push_back(Pt{pline->Vertex(i)->x, pline->Vertex(i)->y});
      if (pline->closed) c.points.push_back(c.points.front());
      c.start = c.points.front();
      c.end = c.points.back();
      c.forwardArea = 0;
      for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
        c.forwardArea += Cross(c.points[i], c.points[i + 1]) / 2;
      c.closedAlone = pline->closed;
      return true;
    }
    default:
      return false;
  }
}

// A closed contour walked end to end: its signed area and its polygon (part coordinates).
struct Loop {
  double area = 0;
  std::vector<Pt> polygon;
  int layer = 0;
  int mask = 0;
};

bool LoopOf(const NestContour& contour, Loop& loop) {
  std::vector<Curve> curves;
  for (const Shape* shape : contour.shapes) {
    Curve c;
    if (CurveOf(shape, c)) curves.push_back(std::move(c));
  }
  if (curves.empty()) return false;
  loop.layer = contour.shapes.First()->layer;
  loop.mask = contour.LayerMask();
  loop.area = 0;
  loop.polygon.clear();
  if (curves.size() == 1) {
    if (!curves[0].closedAlone) return false;
    loop.area = curves[0].forwardArea;
    loop.polygon = curves[0].points;
    loop.polygon.pop_back();
    return loop.polygon.size() >= 3;
  }
  // The first curve runs towards the end that meets the second one.
  const Curve& c0 = curves[0];
  const Curve& c1 = curves[1];
  const double toEnd = std::min(Dist(c0.end, c1.start), Dist(c0.end, c1.end));
  const double toStart = std::min(Dist(c0.start, c1.start), Dist(c0.start, c1.end));
  bool forward = toEnd <= toStart;
  Pt current = forward ? c0.start : c0.end;
  loop.polygon.push_back(current);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Curve& c = curves[i];
    if (i > 0) forward = Dist(c.start, current) <= Dist(c.end, current);
    loop.area += forward ? c.forwardArea : -c.forwardArea;
    if (forward)
      loop.polygon.insert(loop.polygon.end(), c.points.begin() + 1, c.points.end());
    else
      loop.polygon.insert(loop.polygon.end(), c.points.rbegin() + 1, c.points.rend());
    current = forward ? c.end : c.start;
  }
  loop.polygon.pop_back();  // back at the start
  return loop.polygon.size() >= 3;
}

bool PointInPolygon(const Pt& p, const std::vector<Pt>& poly) {
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt& a = poly[i];
    const Pt& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// The closed contours of a part that make up its material: marking contours are drawn on the
// plate, not cut, and take no part.
std::vector<Loop> MaterialLoops(const NestPart& part) {
  std::vector<Loop> loops;
  for (const NestContour* contour : part.contours) {
    if (contour->isOpen || contour->LayerMask() == MaskMark) continue;
    Loop loop;
    if (LoopOf(*contour, loop)) loops.push_back(std::move(loop));
  }
  return loops;
}

// Material area: a contour inside an even number of others adds, inside an odd number
// subtracts (a ring is its outer contour minus its inner one).
double NetArea(const std::vector<Loop>& loops) {
  double total = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    int depth = 0;
    for (std::size_t j = 0; j < loops.size(); ++j)
      if (i != j && std::fabs(loops[j].area) > std::fabs(loops[i].area) &&
          PointInPolygon(loops[i].polygon.front(), loops[j].polygon))
        ++depth;
    total += (depth % 2 == 0 ? 1 : -1) * std::fabs(loops[i].area);
  }
  return total;
}

// A part point in plate coordinates: relative to the base point, scaled, turned, moved.
Pt ToPlate(const Pt& p, const NestInsertSet& item) {
  const double a = item.angle * kPi / 180.0;
  const double x = (p.x - item.part->basePoint.x) * item.scaleX;
  const double y = (p.y - item.part->basePoint.y) * item.scaleY;
  const RealPointType at = item.EffectiveInsertionPoint();
  return Pt{at.x + x * std::cos(a) - y * std::sin(a), at.y + x * std::sin(a) + y * std::cos(a)};
}

// ---------------------------------------------------------------------------------------------
// Parts.

struct PartInfo {
  NestPart* part = nullptr;
  std::vector<Loop> loops;
  double area = 0;  // net material area at scale 1
};

// One row of the parts list: a part with its scales and the copies wanted.
struct Row {
  PartInfo* info = nullptr;
  double scaleX = 1;
  double scaleY = 1;
  long amount = 0;
  long onPlate = 0;
};

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

void CheckPartGeometry(PartInfo& info, const std::string& what) {
  NestPart& part = *info.part;
  if (part.contours.IsEmpty() && !part.BuildContours(nullptr))
    throw RunError(what + ": its contours cannot be built");
  RealPointType lo, hi;
  ShapeListBounds(part.shapes.shapes, lo, hi, false);
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
      !std::isfinite(hi.y))
    throw RunError(what + " has coordinates that are not finite numbers");
  if (hi.x - lo.x > kMaxPartSize || hi.y - lo.y > kMaxPartSize) {
    std::ostringstream s;
    s << what << " is " << Coord(hi.x - lo.x) << " x " << Coord(hi.y - lo.y)
      << " mm; parts larger than " << kMaxPartSize << " mm are refused";
    throw RunError(s.str());
  }
  info.loops = MaterialLoops(part);
  if (info.loops.empty())
    throw RunError(what + " has no closed contour; a part needs a closed outer contour");
  info.area = NetArea(info.loops);
}

std::unique_ptr<NestPart> ReadPartDrawing(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) throw RunError("cannot open part drawing '" + path + "': no such file");
  if (!fs::is_regular_file(path, ec))
    throw RunError("cannot open part drawing '" + path + "': not a regular file");
  if (access(path.c_str(), R_OK) != 0)
    throw RunError("cannot open part drawing '" + path + "': " + std::strerror(errno));
  ReadDXF reader;
  reader.showMessages = false;
  if (reader.output == nullptr) throw RunError("out of memory");
  if (reader.ReadDrawingNormalised(path, true) != 0)
    throw RunError("cannot read part drawing '" + path + "': not a readable DXF drawing");
  // Start markers mark points of a drawing; they are not part geometry.
  for (Node<Shape*>* n = reader.output->FirstNode(); n != nullptr;) {
    Node<Shape*>* next = n->next;
    if (n->data->type == ShapeInsert && static_cast<Insert*>(n->data)->IsStartMarker())
      reader.output->Delete(n);
    n = next;
  }
  reader.outputCursor->Reset();
  if (reader.output->IsEmpty())
    throw RunError("part drawing '" + path + "' contains no drawing entities");
  auto part = std::make_unique<NestPart>();
  if (!part->CopyShapesFrom(*reader.output)) throw RunError("out of memory reading '" + path + "'");
  part->name = StemOf(path);
  part->SanitizeName();
  part->basePoint = RealPointType(0, 0);
  return part;
}

// ---------------------------------------------------------------------------------------------
// Progress on a terminal.

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  ~ProgressBar() { Finish(); }

  void Status(const std::string& text) {
    status_ = text;
    Draw(true);
  }
  void Progress(int position, int maximum) {
    position_ = position;
    maximum_ = maximum;
    Draw(false);
  }
  void Finish() {
    if (enabled_ && drawn_) std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
  }

 private:
  void Draw(bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    const double share =
        maximum_ > 0 ? std::clamp(static_cast<double>(position_) / maximum_, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r\x1b[K[%s] %3d%% %s", bar.c_str(), static_cast<int>(share * 100),
                 status_.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  bool enabled_;
  bool drawn_ = false;
  std::string status_;
  int position_ = 0;
  int maximum_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// ---------------------------------------------------------------------------------------------
// Reports.

struct PlacedCopy {
  NestInsertSet* item = nullptr;
  Row* row = nullptr;
  bool placed = false;  // reached by the nesting run
  bool onPlate = false;
};

std::uint32_t SvgLayerColour(int layer) {
  // White (layer 0) and light colours would vanish on the light plate.
  switch (layer) {
    case 0: return 0x202020;
    case 2: return 0xB8A000;
    case 4: return 0x008B8B;
    default: return LayerColour(layer);
  }
}

std::string Hex(std::uint32_t colour) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", colour & 0xFFFFFF);
  return buf;
}

class SvgWriter {
 public:
  SvgWriter(double minX, double minY, double maxX, double maxY, double stroke)
      : minX_(minX), maxY_(maxY), stroke_(stroke) {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Coord(maxX - minX)
         << " " << Coord(maxY - minY) << "\" width=\"1600\" height=\""
         << Coord(std::max(1.0, 1600 * (maxY - minY) / std::max(1e-9, maxX - minX))) << "\">\n";
  }
  double X(double x) const { return x - minX_; }
  double Y(double y) const { return maxY_ - y; }
  std::ostringstream& Out() { return out_; }

  void Shape(const ::Shape& shape, const std::string& colour) {
    const std::string style = " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
                              Coord(stroke_) + "\"";
    switch (shape.type) {
      case ShapeLine: {
        const auto& l = static_cast<const Line&>(shape);
        out_ << "<line x1=\"" << Coord(X(l.start.x)) << "\" y1=\"" << Coord(Y(l.start.y))
             << "\" x2=\"" << Coord(X(l.end.x)) << "\" y2=\"" << Coord(Y(l.end.y)) << "\""
             << style << "/>\n";
        break;
      }
      case ShapeCircle: {
        const auto& c = static_cast<const Circle&>(shape);
        out_ << "<circle cx=\"" << Coord(X(c.centre.x)) << "\" cy=\"" << Coord(Y(c.centre.y))
             << "\" r=\"" << Coord(c.radius) << "\"" << style << "/>\n";
        break;
      }
      case ShapeArc: {
        const auto& a = static_cast<const RealArcType&>(shape);
        const double sweep = SweepOf(a);
        if (sweep >= 360.0) {
          Circle c(a.centre.x, a.centre.y, a.radius);
          Shape(c, colour);
          break;
        }
        const Pt s = ArcPoint(a, a.startAngle);
        const Pt e = ArcPoint(a, a.startAngle + sweep);
        // Counter-clockwise with Y up is counter-clockwise on screen: sweep flag 0.
        out_ << "<path d=\"M " << Coord(X(s.x)) << " " << Coord(Y(s.y)) << " A "
             << Coord(a.radius) << " " << Coord(a.radius) << " 0 " << (sweep > 180 ? 1 : 0)
             << " 0 " << Coord(X(e.x)) << " " << Coord(Y(e.y)) << "\"" << style << "/>\n";
        break;
      }
      case ShapePLine: {
        const auto& p = static_cast<const PLine&>(shape);
        out_ << "<" << (p.closed ? "polygon" : "polyline") << " points=\"";
        for (int i = 0; i < p.Count(); ++i)
          out_ << (i ? " " : "") << Coord(X(p.Vertex(i)->x)) << "," << Coord(Y(p.Vertex(i)->y));
        out_ << "\"" << style << "/>\n";
        break;
      }
      case ShapeText: {
        const auto& t = static_cast<const Text&>(shape);
        if (!t.string || t.height <= 0) break;
        out_ << "<text x=\"" << Coord(X(t.insertionPoint.x)) << "\" y=\""
             << Coord(Y(t.insertionPoint.y)) << "\" font-size=\"" << Coord(t.height)
             << "\" fill=\"" << colour << "\" transform=\"rotate(" << Coord(-t.angle) << " "
             << Coord(X(t.insertionPoint.x)) << " " << Coord(Y(t.insertionPoint.y)) << ")\">"
             << XmlText(*t.string) << "</text>\n";
        break;
      }
      default:
        break;
    }
  }

  std::string Finish() {
    out_ << "</svg>\n";
    return out_.str();
  }

 private:
  std::ostringstream out_;
  double minX_, maxY_, stroke_;
};

std::string BuildSvg(AutoNestLib& engine, const std::vector<PlacedCopy>& copies) {
  const PlateSettings& plate = engine.settings;
  double minX = 0, minY = 0, maxX = plate.Long, maxY = plate.Width;
  for (const PlacedCopy& copy : copies) {
    minX = std::min(minX, copy.item->boundsMin.x);
    minY = std::min(minY, copy.item->boundsMin.y);
    maxX = std::max(maxX, copy.item->boundsMax.x);
    maxY = std::max(maxY, copy.item->boundsMax.y);
  }
  const double pad = 0.02 * std::max(maxX - minX, maxY - minY);
  minX -= pad;
  minY -= pad;
  maxX += pad;
  maxY += pad;
  const double stroke = std::max(maxX - minX, maxY - minY) / 1600.0;
  SvgWriter svg(minX, minY, maxX, maxY, stroke);
  auto& out = svg.Out();
  out << "<rect x=\"0\" y=\"0\" width=\"" << Coord(maxX - minX) << "\" height=\""
      << Coord(maxY - minY) << "\" fill=\"#ffffff\"/>\n";
  out << "<rect x=\"" << Coord(svg.X(0)) << "\" y=\"" << Coord(svg.Y(plate.Width))
      << "\" width=\"" << Coord(plate.Long) << "\" height=\"" << Coord(plate.Width)
      << "\" fill=\"#e8eef4\" stroke=\"#404040\" stroke-width=\"" << Coord(2 * stroke)
      << "\"/>\n";
  for (const PlacedCopy& copy : copies) {
    out << "<g>\n<title>" << XmlText(copy.item->part->name) << "</title>\n";
    for (const Shape* shape : copy.item->outline.shapes)
      svg.Shape(*shape, Hex(SvgLayerColour(shape->layer)));
    out << "</g>\n";
  }
  // Cut-in flags in layout order, which is the cutting order.
  int order = 0;
  const double r = std::max(2.0, 3 * stroke);
  for (const NestInsertSet* item : engine.layout) {
    if (item->part == nullptr || !item->IsCutinFlag()) continue;
    const RealPointType p = item->EffectiveInsertionPoint();
    const std::string colour = Hex(CutinFlagColour(item->layer) == 0xFFFF00 ? 0xD00000
                                                                              : CutinFlagColour(item->layer));
    out << "<circle cx=\"" << Coord(svg.X(p.x)) << "\" cy=\"" << Coord(svg.Y(p.y)) << "\" r=\""
        << Coord(r) << "\" fill=\"" << colour << "\"/>\n";
    out << "<text x=\"" << Coord(svg.X(p.x) + r) << "\" y=\"" << Coord(svg.Y(p.y) - r)
        << "\" font-size=\"" << Coord(4 * r) << "\" fill=\"" << colour << "\">" << ++order
        << "</text>\n";
  }
  return svg.Finish();
}

std::string BuildOutlinesJson(const AutoNestLib& engine, const std::vector<PlacedCopy>& copies,
                              const std::unordered_map<const NestPart*, PartInfo*>& infos) {
  const PlateSettings& s = engine.settings;
  std::ostringstream out;
  out << "{\"plate\":{\"length\":" << Num(s.Long) << ",\"width\":" << Num(s.Width)
      << "},\"margin\":" << Num(s.PartToPlateSpace) << ",\"spacing\":" << Num(s.PartToPartSpace)
      << ",\"with_inner\":" << (s.IgnoreInnerContour ? "false" : "true")
      << ",\"with_mark\":" << (s.IgnoreMarkContour ? "false" : "true") << ",\"parts\":[";
  bool firstCopy = true;
  for (const PlacedCopy& copy : copies) {
    const NestInsertSet& item = *copy.item;
    const auto found = infos.find(item.part);
    if (found == infos.end()) continue;
    out << (firstCopy ? "" : ",") << "\n{\"name\":" << JsonString(item.part->name)
        << ",\"on_plate\":" << (copy.onPlate ? "true" : "false") << ",\"scale_x\":"
        << Num(item.scaleX) << ",\"scale_y\":" << Num(item.scaleY) << ",\"angle\":"
        << Num(item.angle) << ",\"bounds\":[" << Num(item.boundsMin.x) << ","
        << Num(item.boundsMin.y) << "," << Num(item.boundsMax.x) << "," << Num(item.boundsMax.y)
        << "],\"contours\":[";
    firstCopy = false;
    bool firstLoop = true;
    for (const Loop& loop : found->second->loops) {
      const bool collides = !IsLayerIgnored(loop.layer, s.IgnoreInnerContour, s.IgnoreMarkContour);
      out << (firstLoop ? "" : ",") << "{\"layer\":" << loop.layer << ",\"mask\":" << loop.mask
          << ",\"collides\":" << (collides ? "true" : "false") << ",\"points\":[";
      firstLoop = false;
      bool firstPoint = true;
      for (const Pt& p : loop.polygon) {
        const Pt q = ToPlate(p, item);
        out << (firstPoint ? "" : ",") << "[" << Num(q.x) << "," << Num(q.y) << "]";
        firstPoint = false;
      }
      out << "]}";
    }
    out << "]}";
  }
  out << "\n]}\n";
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// The optimising search after the greedy nesting.

struct OptimiseFigures {
  bool ran = false;
  double greedyLength = 0;
  double greedyUtilisation = 0;
  double greedySeconds = 0;
  OptimiseReport report;
};

// Used length and utilisation of the copies on the plate, as the report counts them.
void MeasurePlate(AutoNestLib& engine, const std::unordered_map<const NestPart*, PartInfo*>& infoOf,
                  double& usedLength, double& utilisation) {
  const PlateSettings& plate = engine.settings;
  double material = 0;
  usedLength = 0;
  for (NestInsertSet* item : engine.layout) {
    if (item->part == nullptr || item->IsCutinFlag() || item->nestPass != 2) continue;
    item->UpdateOutline(false, false);
    if (item->boundsMin.x < -kOnPlateSlack || item->boundsMin.y < -kOnPlateSlack ||
        item->boundsMax.x > plate.Long + kOnPlateSlack || item->boundsMax.y > plate.Width + kOnPlateSlack)
      continue;
    usedLength = std::max(usedLength, item->boundsMax.x);
    const auto info = infoOf.find(item->part);
    if (info != infoOf.end()) material += info->second->area * std::fabs(item->scaleX * item->scaleY);
  }
  utilisation = material / (plate.Long * plate.Width);
}

OptimiseFigures RunOptimiser(AutoNestLib& engine, const Options& o,
                             const std::unordered_map<const NestPart*, PartInfo*>& infoOf,
                             const StatusCallback& status, const ProgressCallback& progress,
                             double greedySeconds) {
  OptimiseFigures f;
  if (!o.optimise || IsStopped(&g_stop)) return f;
  f.ran = true;
  f.greedySeconds = greedySeconds;
  MeasurePlate(engine, infoOf, f.greedyLength, f.greedyUtilisation);
  engine.OptimiseNest(status, progress, &g_stop, o.optimiser, &f.report);
  return f;
}

std::string OptimiseJson(const OptimiseFigures& f, const Options& o) {
  if (!f.ran) return "";
  std::ostringstream json;
  const OptimiseReport& r = f.report;
  json << ",\"optimise\":{\"greedy_used_length\":" << Num(f.greedyLength)
       << ",\"greedy_utilisation\":" << Num(f.greedyUtilisation)
       << ",\"final_used_length\":" << Num(r.finalLength)
       << ",\"improved\":" << (r.improved ? "true" : "false")
       << ",\"start_from_greedy\":" << (r.startFromLayout ? "true" : "false")
       << ",\"moves\":" << r.moves << ",\"seed\":" << o.optimiser.seed
       << ",\"seconds\":{\"greedy\":" << Num(f.greedySeconds) << ",\"construct\":"
       << Num(r.constructSeconds) << ",\"explore\":" << Num(r.exploreSeconds)
       << ",\"compress\":" << Num(r.compressSeconds) << "}}";
  return json.str();
}

// ---------------------------------------------------------------------------------------------
// The run.

int Run(const Options& o) {
  CheckOutputPath("-o", o.output);
  CheckOutputPath("--svg", o.svg);
  CheckOutputPath("--json", o.json);
  CheckOutputPath("--outlines", o.outlines);

  // The output must not replace a part drawing that is read.
  std::error_code ec;
  for (const PartArg& arg : o.parts)
    if (fs::exists(arg.path, ec) && fs::exists(o.output, ec) && fs::equivalent(arg.path, o.output, ec))
      throw UsageError("the output '" + o.output + "' is one of the part drawings");

  Locale().LoadLocaleLibrary(LocaleLibUtil::DefaultCataloguePath());

  List<NestPart*> parts;  // owns every part; the engine's nest drawing is written from it
  std::vector<std::unique_ptr<PartInfo>> infos;
  std::unordered_map<const NestPart*, PartInfo*> infoOf;
  std::vector<Row> rows;

  auto addPart = [&](NestPart* part, const std::string& what) -> PartInfo* {
    parts.Append(part);
    infos.push_back(std::make_unique<PartInfo>());
    PartInfo* info = infos.back().get();
    info->part = part;
    infoOf[part] = info;
    CheckPartGeometry(*info, what);
    return info;
  };

  if (!o.nestFile.empty()) {
    if (!fs::exists(o.nestFile, ec))
      throw RunError("cannot open nest drawing '" + o.nestFile + "': no such file");
    if (!fs::is_regular_file(o.nestFile, ec))
      throw RunError("cannot open nest drawing '" + o.nestFile + "': not a regular file");
    ReadDXFEx reader;
    reader.showMessages = false;
    AutoNestLib source;
    if (!source.OpenNestDrawing(o.nestFile, reader))
      throw RunError("cannot read nest drawing '" + o.nestFile + "': not a readable DXF drawing");
    // One row per part and scale, counting the placed copies.
    std::vector<std::pair<NestPart*, Row>> counted;
    for (const NestInsertSet* item : source.layout) {
      if (item->part == nullptr || item->part->IsStartPart()) continue;
      auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) {
        return c.first == item->part && c.second.scaleX == item->scaleX &&
               c.second.scaleY == item->scaleY;
      });
      if (it == counted.end()) {
        Row row;
        row.scaleX = item->scaleX;
        row.scaleY = item->scaleY;
        counted.emplace_back(item->part, row);
        it = counted.end() - 1;
      }
      ++it->second.amount;
    }
    source.RemoveAllItems();
    if (counted.empty())
      throw RunError("nest drawing '" + o.nestFile + "' has no placed parts");
    // The parts move from the reader into our list; the START part is not needed.
    while (!reader.parts.IsEmpty()) {
      NestPart* part = reader.parts.Unlink(reader.parts.FirstNode());
      const bool used = std::any_of(counted.begin(), counted.end(),
                                    [&](const auto& c) { return c.first == part; });
      if (!used) {
        delete part;
        continue;
      }
      addPart(part, "part '" + part->name + "' of nest drawing '" + o.nestFile + "'");
    }
    reader.partCursor.Reset();
    for (auto& [part, row] : counted) {
      row.info = infoOf.at(part);
      rows.push_back(row);
    }
  }

  // Part drawings; the same file named twice is one part.
  std::vector<std::pair<fs::path, PartInfo*>> byFile;
  for (const PartArg& arg : o.parts) {
    const fs::path canonical = fs::weakly_canonical(arg.path, ec);
    auto same = std::find_if(byFile.begin(), byFile.end(),
                             [&](const auto& f) { return !ec && f.first == canonical; });
    if (same != byFile.end()) {
      for (Row& row : rows)
        if (row.info == same->second && row.scaleX == 1 && row.scaleY == 1) row.amount += arg.amount;
      continue;
    }
    std::unique_ptr<NestPart> read = ReadPartDrawing(arg.path);
    PartInfo* info = addPart(read.release(), "part drawing '" + arg.path + "'");
    byFile.emplace_back(canonical, info);
    Row row;
    row.info = info;
    row.amount = arg.amount;
    rows.push_back(row);
  }

  long copies = 0;
  for (const Row& row : rows) copies += row.amount;
  if (copies > kMaxCopies)
    throw UsageError(std::to_string(copies) + " copies asked for; at most " +
                     std::to_string(kMaxCopies) + " can be nested in one run");

  AutoNestLib engine;
  engine.settings.Long = o.plateLong;
  engine.settings.Width = o.plateWidth;
  engine.settings.PartToPlateSpace = o.margin;
  engine.settings.PartToPartSpace = o.spacing;
  engine.settings.QuickNest = !o.fine;
  engine.settings.IgnoreInnerContour = !o.withInner;
  engine.settings.IgnoreMarkContour = !o.withMark;

  ProgressBar bar(!o.quiet && isatty(STDERR_FILENO));
  const StatusCallback status = [&bar](const std::string& text) { bar.Status(text); };
  const ProgressCallback progress = [&bar](int position, int maximum) {
    bar.Progress(position, maximum);
  };

  InstallInterruptHandler();
  const auto started = std::chrono::steady_clock::now();

  // The workstation's automatic nesting: an empty layout, one unplaced copy per unit of amount.
  engine.RemoveAllItems();
  std::unordered_map<const NestInsertSet*, Row*> rowOf;
  for (Row& row : rows) {
    for (long k = 0; k < row.amount && !IsStopped(&g_stop); ++k) {
      NestInsertSet* item = engine.AddPartInstance(row.info->part, false, row.scaleY, row.scaleX);
      if (item == nullptr) throw RunError("out of memory adding the copies to the layout");
      rowOf[item] = &row;
    }
  }
  engine.AutoNest(status, progress, &g_stop);
  const OptimiseFigures optimised = RunOptimiser(
      engine, o, infoOf, status, progress,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  int flags = 0;
  if (o.cutins && !IsStopped(&g_stop))
    flags = engine.GenerateLayoutCutinFlags(status, progress, &g_stop, parts, false);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  bar.Finish();
  const bool stopped = IsStopped(&g_stop);

  // Where every copy ended.
  const PlateSettings& plate = engine.settings;
  std::vector<PlacedCopy> placed;
  long onPlate = 0;
  long unplaced = 0;
  double usedLength = 0;
  double material = 0;
  for (NestInsertSet* item : engine.layout) {
    if (item->part == nullptr || item->IsCutinFlag()) continue;
    item->UpdateOutline(false, false);
    PlacedCopy copy;
    copy.item = item;
    const auto row = rowOf.find(item);
    copy.row = row == rowOf.end() ? nullptr : row->second;
    // A stopped run leaves the copies it did not reach where they were made: they are neither
    // on nor off the plate.
    copy.placed = item->nestPass == 2;
    if (!copy.placed) ++unplaced;
    copy.onPlate = copy.placed && item->boundsMin.x >= -kOnPlateSlack &&
                   item->boundsMin.y >= -kOnPlateSlack &&
                   item->boundsMax.x <= plate.Long + kOnPlateSlack &&
                   item->boundsMax.y <= plate.Width + kOnPlateSlack;
    if (copy.onPlate) {
      ++onPlate;
      usedLength = std::max(usedLength, item->boundsMax.x);
      material += infoOf.at(item->part)->area * std::fabs(item->scaleX * item->scaleY);
      if (copy.row) ++copy.row->onPlate;
    }
    placed.push_back(copy);
  }
  const long offPlate = static_cast<long>(placed.size()) - onPlate - unplaced;
  const double utilisation = material / (plate.Long * plate.Width);

  if (!engine.WriteNestDrawing(parts, o.output))
    throw RunError("cannot write the nest drawing '" + o.output + "'");
  if (!o.svg.empty() && !WriteTextFile(o.svg, BuildSvg(engine, placed)))
    throw RunError("cannot write the picture '" + o.svg + "'");
  if (!o.outlines.empty() && !WriteTextFile(o.outlines, BuildOutlinesJson(engine, placed, infoOf)))
    throw RunError("cannot write the outlines '" + o.outlines + "'");
  if (!o.json.empty()) {
    std::ostringstream json;
    json << "{\"plate\":{\"length\":" << Num(plate.Long) << ",\"width\":" << Num(plate.Width)
         << "},\"copies\":" << placed.size() << ",\"on_plate\":" << onPlate
         << ",\"off_plate\":" << offPlate << ",\"unplaced\":" << unplaced
         << ",\"utilisation\":" << Num(utilisation)
         << ",\"used_length\":" << Num(usedLength) << ",\"seconds\":" << Num(seconds)
         << ",\"stopped\":" << (stopped ? "true" : "false") << ",\"cutin_flags\":" << flags
         << OptimiseJson(optimised, o)
         << ",\"parts\":[";
    for (std::size_t i = 0; i < rows.size(); ++i)
      json << (i ? "," : "") << "{\"name\":" << JsonString(rows[i].info->part->name)
           << ",\"amount\":" << rows[i].amount << ",\"on_plate\":" << rows[i].onPlate
           << ",\"scale_x\":" << Num(rows[i].scaleX) << ",\"scale_y\":" << Num(rows[i].scaleY)
           << "}";
    json << "]}\n";
    if (!WriteTextFile(o.json, json.str()))
      throw RunError("cannot write the report '" + o.json + "'");
  }

  if (!o.quiet) {
    std::fprintf(stderr, "tarvin-nest: %ld of %zu copies on the plate, utilisation %.1f%%, %.2f s",
                 onPlate, placed.size(), 100 * utilisation, seconds);
    if (stopped) std::fprintf(stderr, " (stopped, %ld copies not placed)", unplaced);
    std::fprintf(stderr, "\n");
    if (o.cutins && !stopped) std::fprintf(stderr, "tarvin-nest: %d cut-in flags\n", flags);
  }
  if (stopped) return kExitStopped;
  return offPlate > 0 ? kExitOffPlate : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    return Run(options);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tarvin-nest: %s\nRun 'tarvin-nest --help' for the options.\n",
                 e.Text().c_str());
    return kExitUsage;
  } catch (const RunError& e) {
    std::fprintf(stderr, "tarvin-nest: %s\n", e.Text().c_str());
    return kExitError;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tarvin-nest: out of memory\n");
    return kExitError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvin-nest: %s\n", e.what());
    return kExitError;
  }
}
