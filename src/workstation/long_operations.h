// The long operations of the workstation as worker jobs: their start and result records, the
// bodies that run on the worker thread, and the elapsed-time texts the window shows for them.
// The bodies touch only the engine and the parts handed to them, never a widget.
#pragma once

#include <cstdint>
#include <string>

#include "nesting/optimise_options.h"
#include "nesting/parts_list.h"
#include "qmxlib/list.h"
#include "workstation/workstation_events.h"

class AutoNestLib;
class NestPart;

// Start record of automatic nesting: the parts list rows as they stood on the main thread.
struct AutoNestThreadParam {
  PartsList rows;
};

// Start record of the cut-in flag generation.
struct AutoGenerateCutinFlagsThreadParam {
  bool selectedOnly = false;        // only the selected placed parts; else all flags go first
  bool thenSaveAndProgram = false;  // continue with save and program after the run
};

// Result record of the cut-in flag generation.
struct AfterAutoGenerateCutinFlagsParam {
  std::int32_t generatedCount = 0;
  bool anyChange = false;           // flags were deleted or generated
  bool thenSaveAndProgram = false;  // false when the run was stopped
  double seconds = 0;               // wall-clock time of the generation
};

// The rows of `rows` that automatic nesting can use: those with copies wanted whose part is one
// of `library` (a row left pointing at a part the library no longer holds is skipped, its
// pointer never followed).
PartsList NestableRows(const PartsList& rows, const List<NestPart*>& library);

// Automatic nesting: empties the layout, adds one unplaced copy per unit of amount (stops adding
// when stopped), then nests.
WorkerRecord RunAutomaticNesting(AutoNestLib& engine, const AutoNestThreadParam& param,
                                 const WorkerContext& context);
// Optimising the current layout within `options`' budget: the cut-in flags go first (they would
// stay behind the parts they belong to), then the search leaves the best feasible layout found.
// record.stopped tells a stopped run, record.result the part moves made.
WorkerRecord RunOptimiseLayout(AutoNestLib& engine, const OptimiseOptions& options,
                               const WorkerContext& context);
// Close-with: pushes the selection left (direction 1) or down (direction 2).
WorkerRecord RunCloseWith(AutoNestLib& engine, int direction, const WorkerContext& context);
// Finds the best free place for each selected part.
WorkerRecord RunFindOptimalPlace(AutoNestLib& engine, const WorkerContext& context);
// Cut-in flag generation for the parts of `parts`; the result record travels in the
// WorkerRecord (result = generated count, anyChange, thenSaveAndProgram, seconds).
WorkerRecord RunCutinGeneration(AutoNestLib& engine, List<NestPart*>& parts,
                                const AutoGenerateCutinFlagsThreadParam& param,
                                const WorkerContext& context);
AfterAutoGenerateCutinFlagsParam CutinResultOf(const WorkerRecord& record);

// "N min S s" of a duration (minutes only when there is at least one), with the catalogue's
// unit texts.
std::string ElapsedText(std::uint32_t milliseconds);
// The layout title: its caption, and after a nesting run the time it took.
std::string LayoutTitle(bool nested, std::uint32_t lastMillis);
// Seconds rounded half away from zero to hundredths.
double RoundedSeconds(double seconds);
