// The long operations of the workstation as worker jobs.
#include "workstation/long_operations.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "geometry/geo_math.h"
#include "nesting/auto_nest_lib.h"
#include "qmxlib/locale_lib_util.h"

namespace {

// Uses the steady clock, so a change of the system time during a run cannot distort the duration
// or make it negative.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PartsList NestableRows(const PartsList& rows, const List<NestPart*>& library) {
  // Holds addresses only: a row's part is looked up by pointer value, so a dangling pointer in a
  // row is compared but not dereferenced.
  std::unordered_set<const NestPart*> known;
  for (const NestPart* part : library) known.insert(part);
  PartsList nestable;
  // Kept rows stay in their order, and repeated rows for one part are all kept. An amount of zero
  // or less drops the row.
  for (const PartsListRow& row : rows)
    if (row.amount > 0 && known.count(row.part) != 0) nestable.push_back(row);
  return nestable;
}

WorkerRecord RunAutomaticNesting(AutoNestLib& engine, const AutoNestThreadParam& param,
                                 const WorkerContext& context) {
  const auto start = std::chrono::steady_clock::now();
  {
    // The inner block ends the guard right after the removal, so the selection lock is not held
    // while copies are added or during the long nesting run.
    QMXCriticalLock::Guard guard(engine.selectionLock);
    engine.RemoveAllItems();
  }
  CopyRows made;
  AddRowInstances(engine, param.rows, context.stop, made);
  context.status(LoadMessage(40010));
  WorkerRecord record;
  // Counts the copies added, not the copies placed. It is taken before nesting and is lower than
  // the sum of the amounts when a stop cut the adding short.
  record.result = static_cast<int>(made.size());
  engine.AutoNest(context.status, context.progress, context.stop);
  record.seconds = SecondsSince(start);
  return record;
}

WorkerRecord RunOptimiseLayout(AutoNestLib& engine, const OptimiseOptions& options,
                               const WorkerContext& context) {
  const auto start = std::chrono::steady_clock::now();
  engine.RemoveCutinFlags(FilterAll);
  OptimiseReport report;
  WorkerRecord record;
  // The engine returns true for a run that was not stopped, hence the negation.
  record.stopped = !engine.OptimiseNest(context.status, context.progress, context.stop, options,
                                        &report);
  // The move count is a long, which can be wider than int. It is capped before the cast, so
  // 3000000000 moves are reported as 2147483647.
  record.result = static_cast<int>(std::min<long>(report.moves, 0x7fffffff));
  record.seconds = SecondsSince(start);
  return record;
}

WorkerRecord RunCloseWith(AutoNestLib& engine, int direction, const WorkerContext& context) {
  const auto start = std::chrono::steady_clock::now();
  engine.PushSelected(context.status, context.progress, context.stop, direction);
  WorkerRecord record;
  record.seconds = SecondsSince(start);
  return record;
}

WorkerRecord RunFindOptimalPlace(AutoNestLib& engine, const WorkerContext& context) {
  const auto start = std::chrono::steady_clock::now();
  WorkerRecord record;
  record.result = engine.FindPlaceForSelected(context.status, context.progress, context.stop);
  record.seconds = SecondsSince(start);
  return record;
}

WorkerRecord RunCutinGeneration(AutoNestLib& engine, List<NestPart*>& parts,
                                const AutoGenerateCutinFlagsThreadParam& param,
                                const WorkerContext& context) {
  int deleted = 0;
  if (!param.selectedOnly) deleted = engine.RemoveCutinFlags(FilterAll);
  // Starts after the old flags are deleted, so the reported seconds cover the generation alone.
  const auto start = std::chrono::steady_clock::now();
  const int generated = engine.GenerateLayoutCutinFlags(context.status, context.progress,
                                                        context.stop, parts, param.selectedOnly);
  WorkerRecord record;
  record.result = generated;
  // Deleting counts as a change too: 5 flags deleted and 0 generated still gives true.
  record.anyChange = deleted > 0 || generated > 0;
  record.stopped = IsStopped(context.stop);
  // The stop state is read after generation has returned, so a stopped run does not continue to
  // save and program.
  record.thenSaveAndProgram = param.thenSaveAndProgram && !record.stopped;
  record.seconds = SecondsSince(start);
  return record;
}

AfterAutoGenerateCutinFlagsParam CutinResultOf(const WorkerRecord& record) {
  AfterAutoGenerateCutinFlagsParam after;
  after.generatedCount = record.result;
  after.anyChange = record.anyChange;
  after.thenSaveAndProgram = record.thenSaveAndProgram && !record.stopped;
  after.seconds = record.seconds;
  return after;
}

std::string ElapsedText(std::uint32_t milliseconds) {
  std::string text;
  // Whole units, fractions dropped: 125900 ms gives 2 minutes and 5 seconds, 59999 ms gives 59
  // seconds without a minutes part.
  if (const std::uint32_t minutes = milliseconds / 60000; minutes != 0)
    text = std::to_string(minutes) + LoadMessage(40018);
  return text + std::to_string((milliseconds / 1000) % 60) + LoadMessage(40019);
}

std::string LayoutTitle(bool nested, std::uint32_t lastMillis) {
  std::string title = LoadMessage(40020);
  if (nested) title += "(" + LoadMessage(40021) + ElapsedText(lastMillis) + ")";
  return title;
}

// For example, 1.234 becomes 123.4, then 123, then 1.23; -0.125 becomes -0.13.
double RoundedSeconds(double seconds) { return RoundHalfAway(seconds * 100) / 100; }
