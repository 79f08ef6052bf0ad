// Rows of the parts list: one row per part and scale with the copies wanted. The window's parts
// list, the spreadsheet exchange, the report and the batch tool build and read the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nesting/nest_callbacks.h"
#include "qmxlib/list.h"

class AutoNestLib;
class NestInsertSet;
class NestPart;

struct PartsListRow {
  NestPart* part = nullptr;  // not owned
  double scaleX = 1;
  double scaleY = 1;
  long amount = 0;   // copies wanted
  long onPlate = 0;  // copies that ended on the plate (filled by the caller after a run)
};

using PartsList = std::vector<PartsListRow>;

// The row of `part` with exactly these scales, or rows.size().
std::size_t FindRow(const PartsList& rows, const NestPart* part, double scaleX, double scaleY);

// Adds `amount` copies to the row of (part, scales); appends a row when there is none, so a
// part named twice stays one row. Returns the row's index.
std::size_t AddToRows(PartsList& rows, NestPart* part, long amount, double scaleX = 1,
                      double scaleY = 1);

// One row per part and scale, counting the placed copies of a layout in layout order; cut-in
// flags and groups are not counted.
PartsList CountLayoutRows(const List<NestInsertSet*>& layout);

// Sum of the amounts, in 64 bits: amounts raised by hand have no upper limit.
std::int64_t TotalAmount(const PartsList& rows);

// Which row each copy made by AddRowInstances belongs to.
using CopyRows = std::vector<std::pair<NestInsertSet*, std::size_t>>;

// Appends one unplaced copy per unit of amount to the engine's layout, row by row, in row
// order (the start of automatic nesting). False when out of memory or stopped; the copies made
// so far stay in the layout and in `made`.
bool AddRowInstances(AutoNestLib& engine, const PartsList& rows, StopFlag stop, CopyRows& made);

// ---- Names, scales and the changes the window's parts list makes.

// A scale as the list shows it: the shortest decimal text that reads back as the same number
// ("1", "0.5", "1.25").
std::string ScaleText(double scale);

// Equal without regard to ASCII case, after trimming blanks and tabs from both ends.
bool SamePartName(const std::string& a, const std::string& b);

// True when a row's part or a part of the library other than `except` has the name (without
// regard to case).
bool PartNameTaken(const std::string& name, const PartsList& rows,
                   const List<NestPart*>& library, const NestPart* except = nullptr);

// `name` when it is free, else name_1, name_2, ... (cut to a block name's length by
// AppendIndex): the first that no row and no other library part carries, without regard to
// case.
std::string UniquePartName(const std::string& name, const PartsList& rows,
                           const List<NestPart*>& library, const NestPart* except = nullptr);

// What ImportLayoutRows did.
struct LayoutImportResult {
  bool failed = false;            // a part could not be copied (out of memory); rows so far stay
  std::size_t rowsAdded = 0;      // rows appended to the list
  long copiesCounted = 0;         // placed parts counted into rows
  std::vector<std::size_t> changedRows;  // rows whose amount grew or that were appended
};

// Counts the placed parts of another nest drawing's layout into the rows, in layout order
// (cut-in flags and groups are skipped). A placed part whose part is already listed (same
// name without regard to case, same geometry, same scale texts) adds 1 to that row. Otherwise
// its part is copied into the library once per import and every later copy of the same source
// part counts into that copy's rows; when the name is taken by a different part the copy is
// renamed with "_n" (UniquePartName). A library part with the same geometry and the same name,
// or the name an earlier import renamed it to, is used instead of a copy, so importing a
// drawing again counts into the rows of the first import.
LayoutImportResult ImportLayoutRows(PartsList& rows, List<NestPart*>& library,
                                    const List<NestInsertSet*>& imported);

// Deletes row `index` and its placed parts: when another row refers to the same part only the
// copies with this row's scales go and the part stays; otherwise every copy of the part and the
// part itself (deleted with the library entry). False when the index is out of range.
bool DeleteRowAndInstances(PartsList& rows, std::size_t index, AutoNestLib& engine,
                           List<NestPart*>& library);
