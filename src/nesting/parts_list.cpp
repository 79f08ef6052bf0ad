// Rows of the parts list.
#include "nesting/parts_list.h"

#include <charconv>
#include <new>
#include <unordered_map>

#include "nesting/auto_nest_lib.h"

// Scales are compared with ==, so a difference in the last bit keeps rows apart: 0.1 + 0.2 does
// not find a row at 0.3.
std::size_t FindRow(const PartsList& rows, const NestPart* part, double scaleX, double scaleY) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].part == part && rows[i].scaleX == scaleX && rows[i].scaleY == scaleY) return i;
  return rows.size();
}

std::size_t AddToRows(PartsList& rows, NestPart* part, long amount, double scaleX, double scaleY) {
  std::size_t i = FindRow(rows, part, scaleX, scaleY);
  // FindRow answers rows.size() for no match, which is also the index the appended row gets, so
  // `i` stays valid after push_back.
  if (i == rows.size()) {
    PartsListRow row;
    row.part = part;
    row.scaleX = scaleX;
    row.scaleY = scaleY;
    rows.push_back(row);
  }
  rows[i].amount += amount;
  return i;
}

// A layout of A, B, A at one scale gives A with amount 2, then B with 1.
PartsList CountLayoutRows(const List<NestInsertSet*>& layout) {
  PartsList rows;
  for (const NestInsertSet* item : layout) {
    if (item->part == nullptr || item->part->IsStartPart()) continue;
    AddToRows(rows, item->part, 1, item->scaleX, item->scaleY);
  }
  return rows;
}

std::int64_t TotalAmount(const PartsList& rows) {
  // A long may have 32 bits: two rows of 2000000000 add up to 4000000000, which needs the wider
  // type.
  std::int64_t total = 0;
  for (const PartsListRow& row : rows) total += row.amount;
  return total;
}

bool AddRowInstances(AutoNestLib& engine, const PartsList& rows, StopFlag stop, CopyRows& made) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A row with an amount of 0 or less makes no copies. The stop flag is asked before each copy,
    // so a long row can be interrupted too.
    for (long k = 0; k < rows[r].amount; ++k) {
      if (IsStopped(stop)) return false;
      NestInsertSet* item =
          engine.AddPartInstance(rows[r].part, false, rows[r].scaleY, rows[r].scaleX);
      if (item == nullptr) return false;
      made.emplace_back(item, r);
    }
  }
  return true;
}

std::string ScaleText(double scale) {
  char buffer[64];
  // Without a precision argument to_chars writes the shortest round-trip text and ignores the
  // locale. It adds no terminating zero, so the string is built up to `end`.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, scale);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

namespace {

std::string TrimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  // A string of blanks alone has nothing to keep; returning here keeps npos out of the substr
  // arithmetic.
  if (first == std::string::npos) return std::string();
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Bytes outside A to Z pass unchanged, so accented letters that differ in case stay different.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SamePartName(const std::string& a, const std::string& b) {
  const std::string x = TrimBlanks(a);
  const std::string y = TrimBlanks(b);
  // Equal lengths let the loop index `y` with the positions of `x`. Two blank names both trim to
  // empty and count as equal.
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (FoldAscii(x[i]) != FoldAscii(y[i])) return false;
  return true;
}

// `except` is compared by address, so a part being renamed does not collide with its own entry in
// the rows or the library.
bool PartNameTaken(const std::string& name, const PartsList& rows,
                   const List<NestPart*>& library, const NestPart* except) {
  for (const PartsListRow& row : rows)
    if (row.part != nullptr && row.part != except && SamePartName(row.part->name, name))
      return true;
  for (const NestPart* part : library)
    if (part != nullptr && part != except && SamePartName(part->name, name)) return true;
  return false;
}

std::string UniquePartName(const std::string& name, const PartsList& rows,
                           const List<NestPart*>& library, const NestPart* except) {
  if (!PartNameTaken(name, rows, library, except)) return name;
  for (int n = 1;; ++n) {
    // The index goes on the original name, not on the last candidate: with plate and PLATE_1
    // taken, n = 1 fails and n = 2 gives plate_2.
    std::string candidate = AppendIndex(name, n);
    if (!PartNameTaken(candidate, rows, library, except)) return candidate;
  }
}

namespace {

// The row of a listed part with these scale texts, found by name as the operator sees it; sets
// `clash` when the first row of that name holds a different part.
std::size_t FindListedRow(const PartsList& rows, const NestPart& source, const std::string& sx,
                          const std::string& sy, bool& clash) {
  clash = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const NestPart* part = rows[i].part;
    if (part == nullptr || !SamePartName(part->name, source.name)) continue;
    // The address test comes first and spares the geometry comparison when the source itself is
    // listed.
    if (part != &source && !part->IsSamePart(source)) {
      clash = true;
      return rows.size();
    }
    // The same part at another scale does not end the search; a later row may hold the wanted
    // scales.
    if (ScaleText(rows[i].scaleX) == sx && ScaleText(rows[i].scaleY) == sy) return i;
  }
  return rows.size();
}

std::size_t FindRowByText(const PartsList& rows, const NestPart* part, const std::string& sx,
                          const std::string& sy) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].part == part && ScaleText(rows[i].scaleX) == sx && ScaleText(rows[i].scaleY) == sy)
      return i;
  return rows.size();
}

// True for `name` itself and for the names an earlier import gave a renamed copy of it
// ("name_1", "name_2", ...), without regard to case.
bool NamedAfter(const std::string& candidate, const std::string& name) {
  if (SamePartName(candidate, name)) return true;
  // The cut is at the last underscore: plate_2_1 counts as named after plate_2, but not after
  // plate.
  const std::size_t cut = candidate.rfind('_');
  if (cut == std::string::npos || cut + 1 >= candidate.size()) return false;
  for (std::size_t i = cut + 1; i < candidate.size(); ++i)
    if (candidate[i] < '0' || candidate[i] > '9') return false;
  return SamePartName(candidate.substr(0, cut), name);
}

// The library part that stands for `source` in this list: an equal part of its name (or of a
// name an earlier import renamed it to), or a new copy appended under a free name. Null when
// the copy fails.
NestPart* TakeIntoLibrary(const NestPart& source, const PartsList& rows,
                          List<NestPart*>& library) {
  for (NestPart* part : library)
    if (part != nullptr && NamedAfter(part->name, source.name) && part->IsSamePart(source))
      return part;
  auto* copy = new (std::nothrow) NestPart;
  if (copy == nullptr) return nullptr;
  // A nonzero result means the copy failed; the new part is not in the library yet, so it is
  // deleted here.
  if (copy->CopyFrom(source) != 0) {
    delete copy;
    return nullptr;
  }
  // The name is chosen before Append, so the copy is not among the library parts it is tested
  // against.
  copy->name = UniquePartName(source.name, rows, library);
  library.Append(copy);
  return copy;
}

}  // namespace

LayoutImportResult ImportLayoutRows(PartsList& rows, List<NestPart*>& library,
                                    const List<NestInsertSet*>& imported) {
  LayoutImportResult result;
  // Source part -> the library part its first copy counted into, so that every copy of one
  // source part adds to the same rows.
  std::unordered_map<const NestPart*, NestPart*> taken;
  // Records a row once, in the order rows are first touched, however many copies count into it.
  auto changed = [&result](std::size_t row) {
    for (std::size_t r : result.changedRows)
      if (r == row) return;
    result.changedRows.push_back(row);
  };
  for (const NestInsertSet* item : imported) {
    const NestPart* source = item->part;
    if (source == nullptr || item->IsGroup() || source->IsStartPart()) continue;
    const std::string sx = ScaleText(item->scaleX);
    const std::string sy = ScaleText(item->scaleY);
    std::size_t row = rows.size();
    NestPart* target = nullptr;
    // A source met before skips the name and geometry comparison; just the row for its scales is
    // looked up.
    if (auto it = taken.find(source); it != taken.end()) {
      target = it->second;
      row = FindRowByText(rows, target, sx, sy);
    } else {
      bool clash = false;
      row = FindListedRow(rows, *source, sx, sy, clash);
      if (row < rows.size()) {
        target = rows[row].part;
      } else {
        target = TakeIntoLibrary(*source, rows, library);
        if (target == nullptr) {
          result.failed = true;
          return result;
        }
        // The library part may already have a row under a renamed name, such as bracket_1, which
        // the search for bracket above passed over.
        row = FindRowByText(rows, target, sx, sy);
      }
      taken[source] = target;
    }
    // All lookups answer rows.size() for no row. The appended row starts at amount 0 and is raised
    // to 1 below; copies at scales 1, 1 and 0.5 of a new part give two rows with 2 and 1.
    if (row == rows.size()) {
      PartsListRow added;
      added.part = target;
      added.scaleX = item->scaleX;
      added.scaleY = item->scaleY;
      rows.push_back(added);
      ++result.rowsAdded;
    }
    ++rows[row].amount;
    ++result.copiesCounted;
    changed(row);
  }
  return result;
}

bool DeleteRowAndInstances(PartsList& rows, std::size_t index, AutoNestLib& engine,
                           List<NestPart*>& library) {
  if (index >= rows.size()) return false;
  // Taken by value, because the erase below would leave a reference pointing at another row or
  // past the end.
  const PartsListRow row = rows[index];
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
  if (row.part == nullptr) return true;
  // Counted after the erase, so the deleted row does not count itself. With rows at 1 and 0.5,
  // deleting one gives true and deleting the other afterwards gives false.
  bool shared = false;
  for (const PartsListRow& other : rows) shared = shared || other.part == row.part;
  engine.RemovePart(shared, library, row.scaleX, row.scaleY, row.part);
  return true;
}
