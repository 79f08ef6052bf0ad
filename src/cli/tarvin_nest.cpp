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

#include "nesting/auto_nest_lib.h"
#include "nesting/layout_statistics.h"
#include "nesting/nest_geometry.h"
#include "nesting/part_loading.h"
#include "nesting/parts_list.h"
#include "nesting/read_dxf_ex.h"
#include "nesting/svg_view.h"
#include "nesting/text_output.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/qmx_files.h"

namespace fs = std::filesystem;

namespace {

// Turns the command line into an Options record, checks every output path before a drawing is
// read, then gathers parts in an owning list and their amounts in rows. One engine receives a copy
// per unit of amount, nests them greedily, and may then search for a denser layout and add cut-in
// flags; drawing, picture, outlines and report are written from that final layout. g_stop is
// shared with the signal handler and handed to the engine's long stages. Helpers throw UsageError
// or RunError, which main turns into a message and an exit code.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOffPlate = 3;
// 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
constexpr int kExitStopped = 130;

using PlateLimits::kMaxCopies;
using PlateLimits::kMaxPlateSize;
using PlateLimits::kMaxSpace;
using PlateLimits::kMinPartSpace;

// The defaults and limits quoted here are plain text, so a change in Options, PlateLimits or the
// parsing below must be repeated here.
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
    "  --verbose              what was read from each part drawing (skipped entities, strays,\n"
    "                         units, curves)\n"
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
// A signal handler may only touch atomics that are lock-free; one with a lock could deadlock when
// the signal arrives while the lock is held.
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

// The first press only sets the flag. The second finds it set and leaves through _exit, which is
// allowed in a signal handler but runs no destructors and flushes no streams, so outputs not yet
// written are lost.
extern "C" void OnInterrupt(int) {
  if (g_stop.load(std::memory_order_relaxed) != 0) _exit(kExitStopped);
  g_stop.store(1, std::memory_order_relaxed);
}

// Run calls this just before nesting; until then Ctrl-C keeps its default action and ends the
// program while drawings are still being read.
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
  // ParsePartArg keeps this between 1 and kMaxCopies.
  long amount = 1;
};

// Filled by ParseOptions and only read afterwards. An empty path means that the file was not asked
// for, and "-" in svg, json or outlines means standard output.
struct Options {
  std::vector<PartArg> parts;
  std::string nestFile;
  std::string output;
  std::string svg;
  std::string json;
  std::string outlines;
  // Taken from a default PlateSettings, so the command line and the engine start from the same
  // plate.
  double plateLong = PlateSettings{}.Long;
  double plateWidth = PlateSettings{}.Width;
  double margin = 20.0;
  double spacing = 20.0;
  bool fine = false;
  bool withInner = false;
  bool withMark = false;
  bool cutins = false;
  bool quiet = false;
  bool verbose = false;
  // Optimising search after the greedy nesting.
  bool optimise = false;
  // Tells a timed search from one limited by --iterations alone, for which ParseOptions sets the
  // seconds to 0.
  bool optimiseTimed = false;  // --optimise given
  std::string optimiserTuning;   // the last option that tunes the search, for a clear error
  OptimiseOptions optimiser;
};

// Thrown for a command line that cannot be carried out; main adds a hint at --help and exits with
// 2. It does not derive from std::exception, so it needs a catch of its own.
class UsageError {
 public:
  explicit UsageError(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Thrown when the options are well formed but the work fails, such as a drawing that cannot be
// read or a file that cannot be written; main exits with 1.
class RunError {
 public:
  explicit RunError(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A finite number written out completely ("12", "0.5", "1e3"); nothing else.
bool ParseNumber(const std::string& text, double& value) {
  // strtod would skip leading white space, so " 12" has to be refused before the call.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Parsing must reach the end of the text, so "12mm" fails at the m. strtod also accepts "inf"
  // and "nan", which isfinite turns away, and "1e999" fails through errno.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool ParseWhole(const std::string& text, long& value) {
  // strtol would skip leading blanks, so the first character must be a digit or a sign. "5.0"
  // passes this test but fails below, because parsing stops at the point.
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
  // The lower limit itself is allowed only with minIncluded: a margin of 0 is accepted, a plate
  // length of 0 is not. The upper limit is always allowed.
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
  // The last colon counts, so "a:b.dxf:3" gives the path "a:b.dxf" and the amount 3.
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
  // An argument such as ":3" gets this far with a valid amount but nothing before the colon.
  if (part.path.empty()) throw UsageError("'" + arg + "': no file name before the amount");
  part.amount = amount;
  return part;
}

// ---------------------------------------------------------------------------------------------
// Options of the optimising search.

std::vector<double> ParseRotations(const std::string& text, int& steps) {
  // A comma decides the form. Without one the text is a step count: steps is set and the returned
  // list stays empty. With one the angles are returned and steps keeps the value it had.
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
  // The end of the text acts as a last comma. For "90," the first pass takes "90" and sets from to
  // 3; the second finds an empty item at the end, adds nothing and sets from to 4, which ends the
  // loop.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    double a = 0;
    // Only the last item may be empty; in "0,,180" the empty item before a comma goes to
    // ParseNumber and is refused.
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
  // An option not handled here returns false before next is called, so no argument is used up and
  // the caller can go on to its other options.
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
    // A move budget turns the search on by itself, without --optimise.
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
  // Remembers options that only tune the search. With "--seed 5" and nothing that starts a search,
  // ParseOptions can then name --seed in its error.
  if (arg != "--optimise" && arg != "--optimize" && arg != "--iterations") o.optimiserTuning = arg;
  return true;
}

// Walks the arguments once: a repeated value option replaces the earlier value, while part
// drawings add up. Checks that involve several options wait until the loop has ended, so the order
// on the command line does not matter to them.
Options ParseOptions(int argc, char** argv) {
  Options o;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is too short to be an option and counts as a part name, as does everything after
    // "--", which allows file names that begin with a dash.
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
      // "--margin=10" is split at the first equals sign into the option and its value. Short
      // options are not split, so "-o=x" ends as an unknown option.
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // Gives the inline value or else takes the following argument, moving i past it so that the
    // loop does not read it again. The argument is taken even when it begins with a dash.
    auto next = [&]() -> std::string {
      if (hasInlineValue) return value;
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    auto flag = [&](bool& target) {
      // Without this test "--fine=no" would switch the option on.
      if (hasInlineValue) throw UsageError(arg + " takes no value");
      target = true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      // Leaves at once, so later arguments are not checked and no output name is required.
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
      // "3000x1500" is split at position 4 into a length of 3000 and a width of 1500, which are
      // checked separately so that the error names the wrong one.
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
    } else if (arg == "--verbose" || arg == "-v") {
      flag(o.verbose);
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  // --iterations alone leaves the search without a clock, so a run repeats exactly.
  if (o.optimise && !o.optimiseTimed) o.optimiser.seconds = 0;
  if (!o.optimise && !o.optimiserTuning.empty())
    throw UsageError(o.optimiserTuning + " needs --optimise SECONDS or --iterations N");
  // The margin applies on both sides: 1500 mm on a plate of 10000 x 3000 leaves 3000 - 2 * 1500 =
  // 0 and is refused.
  if (2 * o.margin >= o.plateLong || 2 * o.margin >= o.plateWidth) {
    std::ostringstream s;
    s << "--margin " << o.margin << " mm leaves no room on a plate of " << o.plateLong << " x "
      << o.plateWidth << " mm";
    throw UsageError(s.str());
  }
  if (o.output.empty()) throw UsageError("no output drawing given (-o NEST.dxf)");
  if (o.parts.empty() && o.nestFile.empty())
    throw UsageError("no part drawings given (PART.dxf[:AMOUNT]... or --nest FILE.dxf)");
  return o;
}

// ---------------------------------------------------------------------------------------------
// Output files: written beside the target and renamed over it only when complete.

void CheckOutputPath(const std::string& option, const std::string& path) {
  // The option was not given, so there is nothing to check.
  if (path.empty()) return;
  if (path == "-") {
    if (option == "-o")
      throw UsageError("-o -: the nest drawing is not written to standard output; give a file name");
    return;
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw UsageError(option + ": '" + path + "' is a folder");
  // Only a regular file (or a new name) is replaced: never a device, a FIFO or a socket.
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw UsageError(option + ": '" + path + "' is not a regular file; it is not replaced");
  // A bare file name has an empty parent path, which here means the current folder.
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) parent = ".";
  if (!fs::is_directory(parent, ec))
    throw RunError(option + ": the folder of '" + path + "' does not exist");
  // The folder has to be writable, not just the target, because the new file is made beside the
  // target and renamed over it.
  if (access(parent.c_str(), W_OK) != 0)
    throw RunError(option + ": cannot write into the folder of '" + path + "'");
}

// The same file: one file under two names (links), or the same place for a name not yet made.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // equivalent compares the files themselves and so sees through links, but it needs both to
  // exist. If it reports an error, the comparison of paths below decides.
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  // A path that cannot be resolved counts as different.
  return !ea && !eb && ca == cb;
}

// Every output is checked on its own, then against every input and every other output, before
// anything is read: no output may replace an input or another output of the same run.
void CheckOutputs(const Options& o) {
  // Each path is paired with its option name so that an error can say which option is wrong.
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"-o", o.output}, {"--svg", o.svg}, {"--json", o.json}, {"--outlines", o.outlines}};
  for (const auto& [option, path] : outputs) CheckOutputPath(option, path);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    if (path.empty()) continue;
    // Starting at i + 1 compares each pair of outputs once and never an output with itself.
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[j].second.empty()) continue;
      // "-" is no file name and is compared as text: two outputs to standard output clash because
      // their contents would run together, while "-" beside a real file is accepted.
      if (path == "-" ? outputs[j].second == "-"
                      : outputs[j].second != "-" && SameFile(path, outputs[j].second))
        throw UsageError(option + " and " + outputs[j].first + " name the same file '" + path +
                         "'");
    }
    if (path == "-") continue;
    for (const PartArg& arg : o.parts)
      if (SameFile(arg.path, path))
        throw UsageError(option + ": the output '" + path + "' is one of the part drawings");
    if (!o.nestFile.empty() && SameFile(o.nestFile, path))
      throw UsageError(option + ": the output '" + path + "' is the nest drawing read");
  }
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // fwrite may leave text in the buffer, so the flush is what shows a failure such as a full
    // disk behind a redirection.
    return std::fflush(stdout) == 0;
  }
  return QMXFiles::ReplaceFileContent(path, text);
}

// ---------------------------------------------------------------------------------------------
// Progress on a terminal.

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  // Wipes the bar also when an exception leaves Run, so the message main prints starts on an empty
  // line.
  ~ProgressBar() { Finish(); }

  void Status(const std::string& text) {
    status_ = text;
    // A new status text is drawn at once; changes of position go through the time limit in Draw.
    Draw(true);
  }
  void Progress(int position, int maximum) {
    position_ = position;
    maximum_ = maximum;
    Draw(false);
  }
  void Finish() {
    // Returns to the start of the line and erases it, but only if a bar is showing. Clearing
    // drawn_ makes a second call, such as the destructor's after an explicit Finish, send nothing.
    if (enabled_ && drawn_) std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
  }

 private:
  void Draw(bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Draws at most about ten times a second unless forced. A skipped update is not lost, since
    // the position is already stored and the next drawing uses it.
    if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    // A maximum of 0, as before the first progress report, counts as no progress. The clamp keeps
    // filled between 0 and 30; beyond that, kWidth - filled would be negative and turn into a huge
    // length.
    const double share =
        maximum_ > 0 ? std::clamp(static_cast<double>(position_) / maximum_, 0.0, 1.0) : 0.0;
    // 15 of 40 is a share of 0.375, which gives 11 marks and 37 percent, both rounded down.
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
// Read reports of part drawings.

// A drawing converted to millimetres is always mentioned (unless quiet); the rest of the
// report with --verbose.
void PrintReadReport(const std::string& path, const ReadReport& report, bool verbose, bool quiet) {
  // With both options given, --verbose wins and the full report is printed.
  if (quiet && !verbose) return;
  for (const std::string& line : report.Lines()) {
    // The line is recognised by its text, so this prefix must stay the same as the one
    // ReadReport::Lines writes.
    const bool units = line.rfind("units:", 0) == 0;
    if (verbose || units) std::fprintf(stderr, "tarvin-nest: %s: %s\n", path.c_str(), line.c_str());
  }
}

// ---------------------------------------------------------------------------------------------
// The optimising search after the greedy nesting.

struct OptimiseFigures {
  // While false, the report gets no "optimise" member and the other figures here have no meaning.
  bool ran = false;
  double greedyLength = 0;
  double greedyUtilisation = 0;
  double greedySeconds = 0;
  OptimiseReport report;
};

OptimiseFigures RunOptimiser(AutoNestLib& engine, const Options& o, const PartAreaFunction& areaOf,
                             const StatusCallback& status, const ProgressCallback& progress,
                             double greedySeconds) {
  OptimiseFigures f;
  // A run stopped during the greedy nesting gets no search.
  if (!o.optimise || IsStopped(&g_stop)) return f;
  f.ran = true;
  f.greedySeconds = greedySeconds;
  // The greedy figures must be taken now, because OptimiseNest works on the same engine and can
  // change the layout they describe.
  const LayoutStatistics greedy = ComputeLayoutStatistics(engine, areaOf);
  f.greedyLength = greedy.usedLength;
  f.greedyUtilisation = greedy.utilisation;
  engine.OptimiseNest(status, progress, &g_stop, o.optimiser, &f.report);
  return f;
}

std::string OptimiseJson(const OptimiseFigures& f, const Options& o) {
  // The text below begins with a comma because it is put between two members of the report; an
  // empty text leaves the report valid JSON.
  if (!f.ran) return "";
  std::ostringstream json;
  const OptimiseReport& r = f.report;
  json << ",\"optimise\":{\"greedy_used_length\":" << JsonNumber(f.greedyLength)
       << ",\"greedy_utilisation\":" << JsonNumber(f.greedyUtilisation)
       << ",\"final_used_length\":" << JsonNumber(r.finalLength)
       << ",\"improved\":" << (r.improved ? "true" : "false")
       << ",\"start_from_greedy\":" << (r.startFromLayout ? "true" : "false")
       << ",\"moves\":" << r.moves << ",\"seed\":" << o.optimiser.seed
       << ",\"seconds\":{\"greedy\":" << JsonNumber(f.greedySeconds) << ",\"construct\":"
       << JsonNumber(r.constructSeconds) << ",\"explore\":" << JsonNumber(r.exploreSeconds)
       << ",\"compress\":" << JsonNumber(r.compressSeconds) << "}}";
  return json.str();
}

// ---------------------------------------------------------------------------------------------
// The run.

// A part with what nesting knows of its material.
struct PartInfo {
  // Not owned: the parts list in Run owns it.
  NestPart* part = nullptr;
  // The area feeds the utilisation and the loops feed the outlines file.
  PartGeometry geometry;
  // What the reader met in the part's drawing (only for parts read from a drawing).
  bool fromDrawing = false;
  ReadReport report;
};

// ",\"area\":..,\"size\":[w,h]" and, for a part read from a drawing, ",\"read_report\":{..}".
std::string PartFiguresJson(const PartInfo& info) {
  std::ostringstream out;
  RealPointType lo, hi;
  ShapeListBounds(info.part->shapes.shapes, lo, hi, false);
  // The size is that of the part as stored; the scale factors of a row are reported beside it and
  // are not multiplied in.
  out << ",\"area\":" << JsonNumber(info.geometry.area) << ",\"size\":["
      << JsonNumber(hi.x - lo.x) << "," << JsonNumber(hi.y - lo.y) << "]";
  // A part taken from a nest drawing has no reader report of its own, so the member is left out.
  if (!info.fromDrawing) return out.str();
  const ReadReport& r = info.report;
  out << ",\"read_report\":{\"insunits\":" << r.insUnits
      << ",\"unit_scale\":" << JsonNumber(r.unitScale) << ",\"skipped\":{";
  bool first = true;
  for (const auto& [kind, count] : r.skippedKinds) {
    out << (first ? "" : ",") << JsonString(kind) << ":" << count;
    first = false;
  }
  out << "},\"stray_pieces\":" << r.strayPieces << ",\"paper_space\":" << r.paperSpaceEntities
      << ",\"incomplete\":" << r.incompleteEntities << ",\"refused_inserts\":" << r.refusedInserts
      << ",\"ellipses\":" << r.ellipses << ",\"splines\":" << r.splines
      << ",\"curve_pieces\":" << r.curvePieces << "}";
  return out.str();
}

int Run(const Options& o) {
  // Runs before anything is loaded, so a wrong output name costs no nesting time.
  CheckOutputs(o);
  std::error_code ec;

  Locale().LoadLocaleLibrary(LocaleLibUtil::DefaultCataloguePath());

  List<NestPart*> parts;  // owns every part; the engine's nest drawing is written from it
  // Inserting into an unordered_map does not move its elements, so references and pointers to a
  // PartInfo stay valid while more parts are added.
  std::unordered_map<const NestPart*, PartInfo> infoOf;
  PartsList rows;

  // The part joins the owning list first, so it already has an owner if the check below throws. A
  // non-null checked carries geometry that was worked out on loading; null means that it has to be
  // worked out here.
  auto addPart = [&](NestPart* part, const std::string& what, PartGeometry* checked) {
    parts.Append(part);
    PartInfo& info = infoOf[part];
    info.part = part;
    if (checked != nullptr) {
      // The caller's geometry is emptied by this move; use the copy in infoOf from here on.
      info.geometry = std::move(*checked);
      return;
    }
    std::string reason;
    if (CheckPartGeometry(*part, what, info.geometry, reason) != PartLoadStatus::Ok)
      throw RunError(reason);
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
    // The rows are counted while the source layout still exists, and they point to parts that the
    // reader holds until the loop below takes them over.
    rows = CountLayoutRows(source.layout);
    // The layout is emptied before unused parts are deleted, so no item is left pointing to a
    // deleted part.
    source.RemoveAllItems();
    if (rows.empty()) throw RunError("nest drawing '" + o.nestFile + "' has no placed parts");
    // The parts move from the reader into our list; the START part is not needed.
    while (!reader.parts.IsEmpty()) {
      // The part leaves the reader's list here; from then on it is either deleted below or handed
      // to the parts list.
      NestPart* part = reader.parts.Unlink(reader.parts.FirstNode());
      const bool used = std::any_of(rows.begin(), rows.end(),
                                    [&](const PartsListRow& row) { return row.part == part; });
      if (!used) {
        delete part;
        continue;
      }
      addPart(part, "part '" + part->name + "' of nest drawing '" + o.nestFile + "'", nullptr);
    }
    // The list behind this cursor has just been emptied, so its position is reset before the
    // reader goes out of scope.
    reader.partCursor.Reset();
  }

  // Part drawings; the same file named twice is one part.
  std::vector<std::pair<fs::path, NestPart*>> byFile;
  for (const PartArg& arg : o.parts) {
    // If the path cannot be resolved, ec is set and the search below finds no match, so the
    // drawing is loaded as a part of its own.
    const fs::path canonical = fs::weakly_canonical(arg.path, ec);
    auto same = std::find_if(byFile.begin(), byFile.end(),
                             [&](const auto& f) { return !ec && f.first == canonical; });
    if (same != byFile.end()) {
      // For "a.dxf:2 ./a.dxf:3" the drawing is loaded once and both amounts go to the same part.
      AddToRows(rows, same->second, arg.amount);
      continue;
    }
    PartLoadResult loaded = LoadPartDrawing(arg.path);
    if (!loaded.Ok()) throw RunError(loaded.reason);
    // The part has no owner between this release and the Append in addPart, so nothing that can
    // fail should be put between them.
    NestPart* part = loaded.part.release();
    addPart(part, "", &loaded.geometry);
    PartInfo& info = infoOf[part];
    info.fromDrawing = true;
    info.report = loaded.report;
    PrintReadReport(arg.path, info.report, o.verbose, o.quiet);
    byFile.emplace_back(canonical, part);
    AddToRows(rows, part, arg.amount);
  }

  // Each amount was limited on its own, but the sum over all drawings and the nest file can still
  // be too large: two drawings at the limit ask for twice as many copies.
  const long copies = TotalAmount(rows);
  if (copies > kMaxCopies)
    throw UsageError(std::to_string(copies) + " copies asked for; at most " +
                     std::to_string(kMaxCopies) + " can be nested in one run");

  // Declared after parts and so destroyed before it, while the parts its copies point to still
  // exist.
  AutoNestLib engine;
  engine.settings.Long = o.plateLong;
  engine.settings.Width = o.plateWidth;
  engine.settings.PartToPlateSpace = o.margin;
  engine.settings.PartToPartSpace = o.spacing;
  // The options are worded the opposite way to these engine settings, hence the negations.
  engine.settings.QuickNest = !o.fine;
  engine.settings.IgnoreInnerContour = !o.withInner;
  engine.settings.IgnoreMarkContour = !o.withMark;

  // Tests standard error because the bar is drawn there; a log file then receives no control
  // characters, even when standard output is a terminal.
  ProgressBar bar(!o.quiet && isatty(STDERR_FILENO));
  const StatusCallback status = [&bar](const std::string& text) { bar.Status(text); };
  const ProgressCallback progress = [&bar](int position, int maximum) {
    bar.Progress(position, maximum);
  };

  InstallInterruptHandler();
  // The reported seconds start here: reading the drawings is left out, and so is writing the
  // outputs.
  const auto started = std::chrono::steady_clock::now();

  // The workstation's automatic nesting: an empty layout, one unplaced copy per unit of amount.
  engine.RemoveAllItems();
  // Receives each new copy with the index of its row, which is used after nesting to count the
  // copies on the plate per row.
  CopyRows made;
  // Every copy asked for is made, even when Ctrl-C comes early: a stopped run still writes
  // them all (those not reached beyond the plate).
  if (!AddRowInstances(engine, rows, nullptr, made))
    throw RunError("out of memory adding the copies to the layout");
  engine.AutoNest(status, progress, &g_stop);
  if (IsStopped(&g_stop)) LayUnplacedBeyondPlate(engine);
  const PartAreaFunction areaOf = [&](const NestPart* part) {
    const auto found = infoOf.find(part);
    // A part without an entry adds no area instead of creating an empty entry, as operator[]
    // would.
    return found == infoOf.end() ? 0.0 : found->second.geometry.area;
  };
  // The elapsed time is an argument and so is taken before the search begins; it covers adding the
  // copies and the greedy nesting.
  const OptimiseFigures optimised = RunOptimiser(
      engine, o, areaOf, status, progress,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  int flags = 0;
  // Flags are generated for the final positions, so this has to follow the search. A run already
  // stopped skips the step and reports 0 flags.
  if (o.cutins && !IsStopped(&g_stop))
    flags = engine.GenerateLayoutCutinFlags(status, progress, &g_stop, parts, false);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The bar and the summary share standard error, so the bar is wiped first.
  bar.Finish();
  // Read once, so that report, summary and exit code agree even if Ctrl-C is pressed while the
  // files are being written.
  const bool stopped = IsStopped(&g_stop);

  // Where every copy ended.
  const LayoutStatistics stats = ComputeLayoutStatistics(engine, areaOf);
  // Turns the list of pairs into a lookup by the address of the copy.
  std::unordered_map<const NestInsertSet*, std::size_t> rowOf(made.begin(), made.end());
  for (const PlacedCopy& copy : stats.copies) {
    const auto row = rowOf.find(copy.item);
    // A copy that is not in made, or not on the plate, adds to no row.
    if (copy.onPlate && row != rowOf.end()) ++rows[row->second].onPlate;
  }
  const PlateSettings& plate = engine.settings;

  // The outputs are written one after another and the first failure ends the run; files finished
  // before it stay in place.
  if (!engine.WriteNestDrawing(parts, o.output))
    throw RunError("cannot write the nest drawing '" + o.output + "'");
  if (!o.svg.empty() && !WriteTextFile(o.svg, LayoutSvg(engine)))
    throw RunError("cannot write the picture '" + o.svg + "'");
  if (!o.outlines.empty()) {
    const std::string outlines =
        LayoutOutlinesJson(engine, stats.copies, [&](const NestPart* part) {
          const auto found = infoOf.find(part);
          // Points into infoOf, so no entry may be removed while the outlines are being built.
          return found == infoOf.end() ? nullptr : &found->second.geometry.loops;
        });
    if (!WriteTextFile(o.outlines, outlines))
      throw RunError("cannot write the outlines '" + o.outlines + "'");
  }
  if (!o.json.empty()) {
    // The report is built in memory, so a file is written only once the text is complete.
    std::ostringstream json;
    json << "{\"plate\":{\"length\":" << JsonNumber(plate.Long)
         << ",\"width\":" << JsonNumber(plate.Width) << "},\"copies\":" << stats.copies.size()
         << ",\"on_plate\":" << stats.onPlate << ",\"off_plate\":" << stats.offPlate
         << ",\"unplaced\":" << stats.unplaced
         << ",\"utilisation\":" << JsonNumber(stats.utilisation)
         << ",\"used_length\":" << JsonNumber(stats.usedLength)
         << ",\"seconds\":" << JsonNumber(seconds)
         << ",\"stopped\":" << (stopped ? "true" : "false") << ",\"cutin_flags\":" << flags
         << OptimiseJson(optimised, o)
         << ",\"parts\":[";
    // One entry per row, not per part, so a part that appears in several rows is listed once for
    // each with its own amount and scale.
    for (std::size_t i = 0; i < rows.size(); ++i)
      json << (i ? "," : "") << "{\"name\":" << JsonString(rows[i].part->name)
           << ",\"amount\":" << rows[i].amount << ",\"on_plate\":" << rows[i].onPlate
           << ",\"scale_x\":" << JsonNumber(rows[i].scaleX)
           << ",\"scale_y\":" << JsonNumber(rows[i].scaleY)
           << PartFiguresJson(infoOf[rows[i].part]) << "}";
    json << "]}\n";
    if (!WriteTextFile(o.json, json.str()))
      throw RunError("cannot write the report '" + o.json + "'");
  }

  // The summary goes to standard error, which keeps a report sent to standard output with "-"
  // readable as JSON.
  if (!o.quiet) {
    std::fprintf(stderr, "tarvin-nest: %ld of %zu copies on the plate, utilisation %.1f%%, %.2f s",
                 stats.onPlate, stats.copies.size(), 100 * stats.utilisation, seconds);
    if (stopped)
      std::fprintf(stderr, " (stopped, %ld copies not placed, laid beyond the plate)",
                   stats.unplaced);
    std::fprintf(stderr, "\n");
    if (o.cutins && !stopped) std::fprintf(stderr, "tarvin-nest: %d cut-in flags\n", flags);
  }
  // A stop comes before the off-plate result: a stopped run with copies beyond the plate gives
  // 130, not 3.
  if (stopped) return kExitStopped;
  return stats.offPlate > 0 ? kExitOffPlate : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails (EFBIG) instead of killing the program, so the
  // temporary file is removed and the target keeps its old contents.
  std::signal(SIGXFSZ, SIG_IGN);
  // bad_alloc derives from std::exception and has to be caught before it, or the plain message
  // about memory would never be used.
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
