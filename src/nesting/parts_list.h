// Rows of the parts list: one row per part and scale with the copies wanted. The window's parts
// list, the spreadsheet exchange, the report and the batch tool build and read the same rows.
#pragma once

#include <cstddef>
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

// Sum of the amounts.
long TotalAmount(const PartsList& rows);

// Which row each copy made by AddRowInstances belongs to.
using CopyRows = std::vector<std::pair<NestInsertSet*, std::size_t>>;

// Appends one unplaced copy per unit of amount to the engine's layout, row by row, in row
// order (the start of automatic nesting). False when out of memory or stopped; the copies made
// so far stay in the layout and in `made`.
bool AddRowInstances(AutoNestLib& engine, const PartsList& rows, StopFlag stop, CopyRows& made);
