// AutoNestLib layout operations: adding and removing placed parts, selection, moving, turning,
// pasting, pushing, straightening, finding a new place, and cut-in flags for the whole layout.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geometry/insert.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_constants.h"
#include "nesting/nest_order.h"
#include "qmxlib/locale_lib_util.h"

namespace {

using Box = LayoutBox;

Box ItemBox(const NestInsertSet* item) { return Box{item->boundsMin, item->boundsMax}; }

// A stable insertion sort driven by a "comes before" test. The tests used for the layout are
// tolerant and so not strict weak orders; std::sort must not see them.
template <class T, class Before>
void InsertionSort(std::vector<T>& items, Before before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    T value = items[i];
    std::size_t j = i;
    while (j > 0 && before(value, items[j - 1])) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = value;
  }
}

// Pushing order: along the pushed axis first, the other axis breaking ties.
bool PushBefore(const NestInsertSet* a, const NestInsertSet* b, int direction) {
  const double a1 = direction == 1 ? a->boundsMin.x : a->boundsMin.y;
  const double b1 = direction == 1 ? b->boundsMin.x : b->boundsMin.y;
  if (std::fabs(a1 - b1) > NestConst::PushEdgeTie) return a1 < b1;
  const double a2 = direction == 1 ? a->boundsMin.y : a->boundsMin.x;
  const double b2 = direction == 1 ? b->boundsMin.y : b->boundsMin.x;
  return a2 < b2;
}

void Report(const ProgressCallback& progress, int position, int maximum) {
  if (progress) progress(position, maximum);
}

void ShowStatus(const StatusCallback& status, const std::string& text) {
  if (status) status(text);
}

// Appends clones of the shapes and widens the box by their bounds (texts excluded).
void AddToObstacles(NestObstacles& obstacles, const List<Shape*>& shapes, Box& box, bool& empty) {
  CopyShapes(shapes, obstacles.shapes, false, true, false);
  ShapesToElements(shapes, obstacles.chain, false, false);
  RealPointType lo, hi;
  ShapeListBounds(shapes, lo, hi, false);
  if (shapes.IsEmpty()) return;
  if (empty) {
    box = Box{lo, hi};
    empty = false;
    return;
  }
  box.min.x = std::min(box.min.x, lo.x);
  box.min.y = std::min(box.min.y, lo.y);
  box.max.x = std::max(box.max.x, hi.x);
  box.max.y = std::max(box.max.y, hi.y);
}

}  // namespace

// The item is created with the scales; when placed it is first turned to its smallest
// rectangle (all layers) and its bounding box is then set right of everything in the layout,
// texts included.
NestInsertSet* AutoNestLib::AddPartInstance(NestPart* part, bool place, double scaleY,
                                            double scaleX) {
  if (part == nullptr) return nullptr;
  NestInsertSet* item = new (std::nothrow) NestInsertSet(part);
  if (item == nullptr) return nullptr;
  item->SetScaleX(scaleX);
  item->SetScaleY(scaleY);
  if (place) {
    List<Shape*> shapes;
    CollectLayoutShapes(shapes, FilterAll, false, false, false, false);
    RealPointType lo, hi;
    ShapeListBounds(shapes, lo, hi, true);
    const double left = layout.IsEmpty() ? settings.PartToPlateSpace
                                          : hi.x + settings.PartToPartSpace;
    item->RotateToMinArea(FilterAll, true, nullptr, settings.RotationTolerance(), false, false,
                          settings.RotationPrecision());
    // The item's own bounding box (its outline without texts) starts at the place found.
    item->UpdateOutline(false, false);
    item->MoveBy(FilterAll, left - item->boundsMin.x,
                 settings.PartToPlateSpace - item->boundsMin.y);
  }
  item->UpdateOutline(false, false);
  layout.Append(item);
  return item;
}

void AutoNestLib::RemoveAllItems() { layoutCursor.Clear(); }

void AutoNestLib::ClearLayout() {
  SelectAll(true);
  RemoveSelected();
  layoutCursor.Clear();
  obstacles.Clear();
}

// Instances inside groups are removed through their groups' member lists; the removal orders
// carry the deletions out when they are destroyed.
void AutoNestLib::RemovePart(bool checkScale, List<NestPart*>& parts, double scaleX,
                             double scaleY, NestPart* part) {
  if (part == nullptr) return;
  std::vector<InsertForDeleteItem*> orders;
  bool keep = true;
  for (Node<NestInsertSet*>* n = layout.FirstNode(); n != nullptr; n = n->next) {
    NestInsertSet* item = n->data;
    if (item->IsGroup()) {
      item->CollectInstancesForRemoval(checkScale, part, keep, orders, scaleX, scaleY);
      continue;
    }
    if (item->part != part) continue;
    if (checkScale && (item->scaleX != scaleX || item->scaleY != scaleY)) {
      keep = false;
      continue;
    }
    InsertForDeleteItem* order = new (std::nothrow) InsertForDeleteItem(&layoutCursor, n);
    if (order != nullptr) orders.push_back(order);
  }
  for (InsertForDeleteItem* order : orders) delete order;
  layoutCursor.Reset();
  if (!checkScale) parts.Remove(part);
}

// While the parts are locked only cut-in flags are removed.
bool AutoNestLib::RemoveSelected() {
  std::vector<InsertForDeleteItem*> orders;
  for (Node<NestInsertSet*>* n = layout.FirstNode(); n != nullptr; n = n->next) {
    NestInsertSet* item = n->data;
    if (item->IsGroup()) {
      if (!partsLocked) item->CollectSelectedForRemoval(orders);
      continue;
    }
    if (item->part == nullptr || !item->IsSelected()) continue;
    if (partsLocked && !item->IsCutinFlag()) continue;
    InsertForDeleteItem* order = new (std::nothrow) InsertForDeleteItem(&layoutCursor, n);
    if (order != nullptr) orders.push_back(order);
  }
  const bool removed = !orders.empty();
  for (InsertForDeleteItem* order : orders) delete order;
  layoutCursor.Reset();
  return removed;
}

bool AutoNestLib::ToggleAt(const RealPointType& point, double tolerance) {
  for (NestInsertSet* item : layout) {
    if (partsLocked && !item->IsSelected() && !item->IsCutinFlag()) continue;
    if (item->SelectIfNear(point, !item->IsSelected(), tolerance)) return true;
  }
  return false;
}

bool AutoNestLib::SelectAt(const RealPointType& point, bool select, double tolerance) {
  for (NestInsertSet* item : layout) {
    if (partsLocked && select && !item->IsCutinFlag()) continue;
    if (item->SelectIfNear(point, select, tolerance)) return true;
  }
  return false;
}

bool AutoNestLib::SelectAll(bool select) {
  bool changed = false;
  for (NestInsertSet* item : layout) {
    if (select) {
      if (item->IsSelected() || (partsLocked && !item->IsCutinFlag())) continue;
      item->Select();
      changed = true;
    } else if (item->IsSelected()) {
      item->Unselect();
      changed = true;
    }
  }
  return changed;
}

// While the parts are locked a part may only lose its selection, never gain it.
void AutoNestLib::ToggleAll() {
  for (NestInsertSet* item : layout) {
    if (partsLocked && !item->IsCutinFlag() && !item->IsSelected()) continue;
    item->ToggleSelection();
  }
}

bool AutoNestLib::SelectInWindow(const RealPointType& corner1, const RealPointType& corner2,
                                 bool select) {
  bool changed = false;
  for (NestInsertSet* item : layout) {
    if (partsLocked && select && !item->IsCutinFlag()) continue;
    if (item->SelectInRect(corner1, corner2, select)) changed = true;
  }
  return changed;
}

bool AutoNestLib::MoveSelected(double dx, double dy) {
  bool changed = false;
  for (NestInsertSet* item : layout) {
    if (partsLocked && !item->IsCutinFlag()) continue;
    if (item->MoveBy(FilterSelected, dx, dy)) changed = true;
  }
  return changed;
}

bool AutoNestLib::RotateSelected(const RealPointType& centre, double degrees) {
  bool changed = false;
  for (NestInsertSet* item : layout) {
    if (partsLocked && !item->IsCutinFlag()) continue;
    if (item->RotateAbout(FilterSelected, centre, RotateFree, degrees)) changed = true;
  }
  return changed;
}

bool AutoNestLib::ScaleSelected(double sx, double sy) {
  RealPointType centre, lo, hi;
  SelectionBounds(centre, lo, hi);
  bool changed = false;
  for (NestInsertSet* item : layout) {
    if (partsLocked && !item->IsCutinFlag()) continue;
    if (item->ScaleAbout(FilterSelected, centre, false, sx, sy)) changed = true;
  }
  return changed;
}

int AutoNestLib::CountSelected() const {
  int count = 0;
  for (const NestInsertSet* item : layout) {
    if (item->part != nullptr && item->IsSelected()) ++count;
    count += item->CountSelectedMembers();
  }
  return count;
}

void AutoNestLib::SelectionBounds(RealPointType& centre, RealPointType& min, RealPointType& max) {
  List<Shape*> shapes;
  CollectLayoutShapes(shapes, FilterSelected, false, false, false, false);
  ShapeListBounds(shapes, min, max, true);
  centre = RealPointType((min.x + max.x) / 2, (min.y + max.y) / 2);
}

// A cut-in flag contributes a "START" insert at its effective insertion point; every other
// placed part rebuilds its outline with the ignore flags and contributes clones of it.
void AutoNestLib::CollectLayoutShapes(List<Shape*>& list, int filter, bool append,
                                      bool ignoreMark, bool ignoreInner, bool postProcess) {
  if (!append) list.Clear();
  for (NestInsertSet* item : layout) {
    if (item->part == nullptr || !item->Matches(filter)) continue;
    if (item->IsCutinFlag()) {
      Insert* flag = new (std::nothrow) Insert;
      if (flag == nullptr) return;
      item->ToInsert(*flag);
      flag->blockName = "START";
      list.Append(flag);
      continue;
    }
    item->UpdateOutline(ignoreInner, ignoreMark);
    List<Shape*> clones;
    if (!CopyShapes(item->outline.shapes, clones, false, false, false)) return;
    if (postProcess) item->PostProcess(clones);
    while (!clones.IsEmpty()) list.Append(clones.Unlink(clones.FirstNode()));
  }
}

// Appends the matching placed parts (members of groups included) to the array.
void AutoNestLib::CollectItems(int filter, const char* partName,
                               std::vector<NestInsertSet*>& array) {
  for (NestInsertSet* item : layout) item->CollectItems(filter, partName, array);
}

// Each matching placed part turns to its smallest rectangle about its own centre; cut-in flags
// have no extent and stay as they are.
void AutoNestLib::StraightenSelected(int filter, StopFlag stopFlag) {
  for (NestInsertSet* item : layout) {
    if (IsStopped(stopFlag)) return;
    if (item->part == nullptr || item->IsCutinFlag() || !item->Matches(filter)) continue;
    if (!item->RotateToMinArea(filter, true, stopFlag, settings.RotationTolerance(),
                               settings.IgnoreMarkContour, settings.IgnoreInnerContour, 0))
      return;
    item->UpdateOutline(false, false);
  }
}

// The matching placed parts (their cut-in flags included when they match) turn as one body
// about the centre of their common bounding box.
void AutoNestLib::StraightenTogether(int filter, StopFlag stopFlag) {
  std::vector<NestInsertSet*> items;
  for (NestInsertSet* item : layout)
    if (item->part != nullptr && item->Matches(filter)) items.push_back(item);
  if (items.empty()) return;

  NestPart body;
  for (NestInsertSet* item : items) {
    if (item->IsCutinFlag()) continue;
    item->UpdateOutline(settings.IgnoreInnerContour, settings.IgnoreMarkContour);
    if (!CopyShapes(item->outline.shapes, body.shapes.shapes, false, true, false)) return;
  }
  if (body.shapes.shapes.IsEmpty()) return;
  NestInsertSet pose(&body);
  pose.UpdateOutline(false, false);
  const RealPointType before = pose.BoundsCentre();
  if (!pose.RotateToMinArea(FilterAll, false, stopFlag, settings.RotationTolerance(), false,
                            false, 0))
    return;
  pose.UpdateOutline(false, false);
  const RealPointType after = pose.BoundsCentre();
  const double dx = pose.offsetX + before.x - after.x;
  const double dy = pose.offsetY + before.y - after.y;
  const RealPointType origin(0, 0);
  for (NestInsertSet* item : items) {
    item->RotateAbout(FilterAll, origin, RotateFree, pose.angle);
    item->MoveBy(FilterAll, dx, dy);
    item->UpdateOutline(false, false);
  }
}

// Copies go beside the selection: to the right when it is at least as high as wide, else
// above it while that stays inside the plate's top margin, else to the right.
bool AutoNestLib::PasteSelected() {
  std::vector<NestInsertSet*> originals;
  CollectItems(FilterSelected, nullptr, originals);
  originals.erase(std::remove_if(originals.begin(), originals.end(),
                                 [](const NestInsertSet* i) { return i->part == nullptr; }),
                  originals.end());
  if (originals.empty()) return false;
  if (partsLocked)
    originals.erase(std::remove_if(originals.begin(), originals.end(),
                                   [](const NestInsertSet* i) { return !i->IsCutinFlag(); }),
                    originals.end());
  if (originals.empty()) return false;

  RealPointType centre, lo, hi;
  SelectionBounds(centre, lo, hi);
  const double w = hi.x - lo.x;
  const double h = hi.y - lo.y;
  const double s = settings.PartToPartSpace;
  double dx = 0, dy = 0;
  if (h >= w)
    dx = w + s;
  else if (hi.y + s + h <= settings.Width - settings.PartToPlateSpace)
    dy = h + s;
  else
    dx = w + s;
  SelectAll(false);

  for (const NestInsertSet* original : originals) {
    NestInsertSet* copy = new (std::nothrow) NestInsertSet(original->part);
    if (copy == nullptr) break;
    copy->SetBasePoint(RealPointType(original->basePoint.x + dx, original->basePoint.y + dy));
    copy->SetScaleX(original->scaleX);
    copy->SetScaleY(original->scaleY);
    copy->SetAngle(original->angle);
    copy->SetOffsetX(original->offsetX);
    copy->SetOffsetY(original->offsetY);
    copy->layer = original->layer;
    copy->Select();
    copy->UpdateOutline(false, false);
    layout.Append(copy);
  }
  return true;
}

// Each selected part slides in steps of the part spacing towards the left (or bottom) edge
// until its next step would come closer than the spacing to an unselected part or a part
// already pushed; it stops no closer to the plate edge than the margin, and never closer than
// one step.
void AutoNestLib::PushSelected(const StatusCallback& status, const ProgressCallback& progress,
                               StopFlag stopFlag, int direction) {
  (void)status;
  if (direction != 1 && direction != 2) return;
  const NestRegion region = PlateRegion();
  const double s = region.s;
  const double edge = std::max(region.m, s);

  NestObstacles pushed;
  Box box;
  bool empty = true;
  {
    List<Shape*> shapes;
    CollectLayoutShapes(shapes, FilterUnselected, false, false, false, false);
    AddToObstacles(pushed, shapes, box, empty);
  }

  std::vector<NestInsertSet*> items;
  CollectItems(FilterSelected, nullptr, items);
  if (partsLocked)
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const NestInsertSet* i) { return !i->IsCutinFlag(); }),
                items.end());
  for (NestInsertSet* item : items)
    item->UpdateOutline(settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  InsertionSort(items, [direction](const NestInsertSet* a, const NestInsertSet* b) {
    return PushBefore(a, b, direction);
  });

  const int count = static_cast<int>(items.size());
  bool stopped = false;
  for (int i = 0; i < count && !stopped; ++i) {
    NestInsertSet* item = items[i];
    Report(progress, i + 1, count);
    item->UpdateOutline(settings.IgnoreInnerContour, settings.IgnoreMarkContour);
    const RealPointType corner = item->boundsMin;
    double x = corner.x;
    double y = corner.y;
    const bool hasExtent = item->boundsMax.x != corner.x || item->boundsMax.y != corner.y;
    if (hasExtent) {
      double& pushedCoord = direction == 1 ? x : y;
      const double obstacleEdge = direction == 1 ? box.max.x : box.max.y;
      pushedCoord = std::min(pushedCoord, obstacleEdge + s);
      if (pushedCoord < edge) pushedCoord = edge;
      double freeX = corner.x, freeY = corner.y;
      while (true) {
        if (IsStopped(stopFlag)) {
          stopped = true;
          break;
        }
        // The first position tested meeting something leaves the item where it was.
        if (TestCollision(item, x, y, pushed.chain, stopFlag)) break;
        freeX = x;
        freeY = y;
        if (pushedCoord <= edge) break;
        pushedCoord = std::max(pushedCoord - s, edge);
      }
      if (stopped) break;
      item->MoveBy(FilterAll, freeX - corner.x, freeY - corner.y);
    }
    item->UpdateOutline(false, false);
    AddToObstacles(pushed, item->outline.shapes, box, empty);
    item->Unselect();
  }
  for (NestInsertSet* item : items) item->Select();
  for (NestInsertSet* item : items) item->UpdateOutline(false, false);
}

// Cut-in flags of the selection are not moved: a flag marks a point of its part's contour and
// has no place of its own.
bool AutoNestLib::FindPlaceForSelected(const StatusCallback& status,
                                       const ProgressCallback& progress, StopFlag stopFlag) {
  ShowStatus(status, LoadMessage(NestConst::MsgFindPlace));
  const bool ignoreInner = settings.IgnoreInnerContour;
  const bool ignoreMark = settings.IgnoreMarkContour;
  obstacles.Clear();
  CollectLayoutShapes(obstacles.shapes, FilterUnselected, false, ignoreMark, ignoreInner, false);
  ShapesToElements(obstacles.shapes, obstacles.chain, ignoreInner, ignoreMark);

  std::vector<NestInsertSet*> items;
  CollectItems(FilterSelected, nullptr, items);
  {
    QMXCriticalLock::Guard guard(selectionLock);
    for (NestInsertSet* item : items) item->Unselect();
  }
  const NestRegion region = PlateRegion();
  const int count = static_cast<int>(items.size());
  for (int i = 0; i < count; ++i) {
    if (IsStopped(stopFlag)) break;
    NestInsertSet* item = items[i];
    Report(progress, i + 1, count);
    if (item->part == nullptr || item->IsCutinFlag()) continue;
    double value = 0;
    if (!PlacePart(item, false, false, region, obstacles, stopFlag, value)) break;
  }
  {
    QMXCriticalLock::Guard guard(selectionLock);
    for (NestInsertSet* item : items) item->Select();
  }
  for (NestInsertSet* item : items) item->UpdateOutline(false, false);
  obstacles.Clear();
  return true;
}

// Flags of each placed part are generated in cutting order; a stop removes every flag this
// run made (and, for the whole layout, every flag) and gives 0.
int AutoNestLib::GenerateLayoutCutinFlags(const StatusCallback& status,
                                          const ProgressCallback& progress, StopFlag stopFlag,
                                          List<NestPart*>& parts, bool selectedOnly) {
  (void)status;
  const int partCount = static_cast<int>(parts.Count());
  int index = 0;
  NestPart* startPart = nullptr;
  for (NestPart* part : parts) {
    Report(progress, ++index, partCount);
    if (part->IsStartPart()) {
      if (startPart == nullptr) startPart = part;
      continue;
    }
    if (!part->contours.IsEmpty()) continue;
    if (!part->BuildContours(stopFlag) || IsStopped(stopFlag)) return 0;
  }
  if (startPart == nullptr) {
    startPart = MakeStartPart();
    if (startPart == nullptr) return 0;
    parts.Append(startPart);
  }

  std::vector<NestInsertSet*> items;
  CollectItems(selectedOnly ? FilterSelected : FilterAll, nullptr, items);
  for (NestInsertSet* item : items) item->UpdateOutline(false, false);
  InsertionSort(items, [](const NestInsertSet* a, const NestInsertSet* b) {
    return CuttingOrder(ItemBox(a), ItemBox(b)) < 0;
  });

  ElementChain chain;
  {
    List<Shape*> shapes;
    CollectLayoutShapes(shapes, FilterAll, false, false, false, false);
    ShapesToElements(shapes, chain, false, false);
  }

  std::vector<NestInsertSet*> made;
  const int count = static_cast<int>(items.size());
  bool stopped = false;
  for (int i = 0; i < count; ++i) {
    if (IsStopped(stopFlag)) {
      stopped = true;
      break;
    }
    NestInsertSet* item = items[i];
    if (item->IsCutinFlag()) continue;
    Report(progress, i + 1, count);
    std::vector<NestInsertSet*> flags;
    item->GenerateCutinFlags(flags, startPart, &chain.head, settings.PartToPartSpace);
    QMXCriticalLock::Guard guard(selectionLock);
    for (NestInsertSet* flag : flags) {
      flag->UpdateOutline(false, false);
      layout.Append(flag);
      made.push_back(flag);
    }
  }
  if (stopped || IsStopped(stopFlag)) {
    QMXCriticalLock::Guard guard(selectionLock);
    for (NestInsertSet* flag : made) layout.Remove(flag);
    if (!selectedOnly) RemoveCutinFlags(FilterAll);
    return 0;
  }
  return static_cast<int>(made.size());
}

int AutoNestLib::RemoveCutinFlags(int filter) {
  int removed = 0;
  layoutCursor.Reset();
  Node<NestInsertSet*>* n = layout.FirstNode();
  while (n != nullptr) {
    Node<NestInsertSet*>* next = n->next;
    NestInsertSet* item = n->data;
    if (item->part != nullptr && item->IsCutinFlag() && item->Matches(filter)) {
      layout.Delete(n);
      ++removed;
    }
    n = next;
  }
  return removed;
}
