// Layout items: single placed parts and groups of them, removal orders, cut-in flags.
#include "nesting/nest_insert_set.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Cut-in flags of one contour kind are ordered left to right; X values closer than this
// count as the same column and are then ordered bottom to top.
constexpr double kColumnTolerance = 0.01;
// Layer of the cut-in flags generated for a part.
constexpr int kCutinFlagLayer = 1;

bool CutinItemBefore(const CutinItem& p, const CutinItem& q) {
  const double dx = p.point.x - q.point.x;
  const double dy = p.point.y - q.point.y;
  // The two tests on both coordinates are shortcuts; the column rule below would give the same
  // answer for them.
  if (dx < 0 && dy < 0) return true;
  if (dx > 0 && dy > 0) return false;
  if (std::fabs(dx) > kColumnTolerance) return dx < 0;
  return dy < 0;
}

// Compares byte by byte without regard to case. b must not be null, since its length is taken at
// once.
bool EqualNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// ---- removal orders ----

InsertForDeleteItem::InsertForDeleteItem(ListIteror<NestInsertSet*>* layoutCursor,
                                         Node<NestInsertSet*>* node)
    : mode(0), layoutCursor_(layoutCursor), layoutNode_(node) {}

InsertForDeleteItem::InsertForDeleteItem(ListIteror<NestInsertSetItem*>* memberCursor,
                                         Node<NestInsertSetItem*>* node)
    : mode(1), memberCursor_(memberCursor), memberNode_(node) {}

// The order holds plain pointers, so the list, its cursor and the node must still exist when it is
// destroyed. A null cursor or node, or a failed MoveTo, makes the order do nothing.
InsertForDeleteItem::~InsertForDeleteItem() {
  if (mode == 0) {
    if (!layoutCursor_ || !layoutNode_ || !layoutCursor_->MoveTo(layoutNode_)) return;
    if (layoutCursor_->AtHead()) return;
    NestInsertSet* item = layoutCursor_->DetachCurrent();
    delete item;
  } else {
    if (!memberCursor_ || !memberNode_ || !memberCursor_->MoveTo(memberNode_)) return;
    if (memberCursor_->AtHead()) return;
    NestInsertSetItem* record = memberCursor_->DetachCurrent();
    // The member is deleted here explicitly because the record does not own it; deleting the
    // record alone would leave the member behind.
    if (record) delete record->member;
    delete record;
  }
}

// ---- construction ----

NestInsertSet::NestInsertSet(NestPart* p) : NestInsert(p), itemCursor(items) {}

NestInsertSet::~NestInsertSet() { items.Clear(); }

// The member must not be null, as the loops over items use it without a test. The group's own
// selected flag and outline stay as they were until they are next refreshed.
void NestInsertSet::AddMember(NestInsertSet* member) {
  auto* record = new NestInsertSetItem;
  record->member = member;
  items.Append(record);
}

// ---- forwarded operations ----

void NestInsertSet::SetSelected(bool flag) {
  selected = flag;
  for (NestInsertSetItem* it : items) it->member->SetSelected(flag);
}

bool NestInsertSet::ToggleSelection() {
  // An item without members is a single placed part and uses the base behaviour. This test opens
  // most of the forwarded operations; the calls to members are virtual, so groups inside groups
  // are reached too.
  if (items.IsEmpty()) return NestInsert::ToggleSelection();
  bool any = false;
  // The call stands before "|| any" on purpose: the other way round, short-circuiting would skip
  // the remaining members once one had returned true. The loops below keep the same order.
  for (NestInsertSetItem* it : items) any = it->member->ToggleSelection() || any;
  SyncSelection();
  return any;
}

// For a group only the members take the value; the group's own scale, offset and angle fields are
// left alone by these setters.
void NestInsertSet::SetScaleX(double value) {
  if (items.IsEmpty()) return NestInsert::SetScaleX(value);
  for (NestInsertSetItem* it : items) it->member->SetScaleX(value);
}

void NestInsertSet::SetScaleY(double value) {
  if (items.IsEmpty()) return NestInsert::SetScaleY(value);
  for (NestInsertSetItem* it : items) it->member->SetScaleY(value);
}

void NestInsertSet::SetBasePoint(const RealPointType& point) {
  if (items.IsEmpty()) return NestInsert::SetBasePoint(point);
  for (NestInsertSetItem* it : items) it->member->SetBasePoint(point);
}

void NestInsertSet::SetOffsetX(double value) {
  if (items.IsEmpty()) return NestInsert::SetOffsetX(value);
  for (NestInsertSetItem* it : items) it->member->SetOffsetX(value);
}

void NestInsertSet::SetOffsetY(double value) {
  if (items.IsEmpty()) return NestInsert::SetOffsetY(value);
  for (NestInsertSetItem* it : items) it->member->SetOffsetY(value);
}

void NestInsertSet::SetAngle(double value) {
  if (items.IsEmpty()) return NestInsert::SetAngle(value);
  for (NestInsertSetItem* it : items) it->member->SetAngle(value);
}

void NestInsertSet::DrawSelection(View& view) {
  if (items.IsEmpty()) return NestInsert::DrawSelection(view);
  for (NestInsertSetItem* it : items) it->member->DrawSelection(view);
}

void NestInsertSet::ToggleIfNear(const RealPointType& point, double tolerance) {
  if (items.IsEmpty()) return NestInsert::ToggleIfNear(point, tolerance);
  for (NestInsertSetItem* it : items) it->member->ToggleIfNear(point, tolerance);
  SyncSelection();
}

bool NestInsertSet::SelectIfNear(const RealPointType& point, bool select, double tolerance) {
  if (items.IsEmpty()) return NestInsert::SelectIfNear(point, select, tolerance);
  bool any = false;
  for (NestInsertSetItem* it : items)
    any = it->member->SelectIfNear(point, select, tolerance) || any;
  SyncSelection();
  return any;
}

// In a group the filter is judged by each member, not by the group. The group's outline and bounds
// are not rebuilt here, so a caller that reads them afterwards has to call UpdateOutline first.
bool NestInsertSet::MoveBy(int filter, double dx, double dy) {
  if (items.IsEmpty()) return NestInsert::MoveBy(filter, dx, dy);
  bool any = false;
  for (NestInsertSetItem* it : items) any = it->member->MoveBy(filter, dx, dy) || any;
  return any;
}

bool NestInsertSet::RotateAbout(int filter, const RealPointType& centre, int mode,
                                double degrees) {
  if (items.IsEmpty()) return NestInsert::RotateAbout(filter, centre, mode, degrees);
  bool any = false;
  // All members turn about the same centre, which keeps their positions relative to each other.
  for (NestInsertSetItem* it : items)
    any = it->member->RotateAbout(filter, centre, mode, degrees) || any;
  return any;
}

bool NestInsertSet::ScaleAbout(int filter, const RealPointType& centre, bool keepCentre,
                               double sx, double sy) {
  if (items.IsEmpty()) return NestInsert::ScaleAbout(filter, centre, keepCentre, sx, sy);
  bool any = false;
  for (NestInsertSetItem* it : items)
    any = it->member->ScaleAbout(filter, centre, keepCentre, sx, sy) || any;
  return any;
}

bool NestInsertSet::Transform(int filter, const RealPointType& point, double turn, double sy,
                              double sx, double dy, double dx) {
  if (items.IsEmpty()) return NestInsert::Transform(filter, point, turn, sy, sx, dy, dx);
  bool any = false;
  for (NestInsertSetItem* it : items)
    any = it->member->Transform(filter, point, turn, sy, sx, dy, dx) || any;
  return any;
}

bool NestInsertSet::SelectInRect(const RealPointType& corner1, const RealPointType& corner2,
                                 bool select) {
  if (items.IsEmpty()) return NestInsert::SelectInRect(corner1, corner2, select);
  bool any = false;
  for (NestInsertSetItem* it : items)
    any = it->member->SelectInRect(corner1, corner2, select) || any;
  SyncSelection();
  return any;
}

// Meant for items with members only: with none, the result is always false and would wipe the
// item's own selection. The callers have already returned through the base class in that case.
void NestInsertSet::SyncSelection() {
  bool any = false;
  for (NestInsertSetItem* it : items) any = any || it->member->IsSelected();
  selected = any;
}

// ---- outline and rotation ----

void NestInsertSet::BuildOutline(int filter, bool clear, bool ignoreMark, bool ignoreInner) {
  if (items.IsEmpty()) return NestInsert::BuildOutline(filter, clear, ignoreMark, ignoreInner);
  List<Shape*>& list = outline.shapes;
  // With clear set, the old nodes are rewritten from the first one on; otherwise the null start
  // makes EmitShapes append everything behind the existing shapes.
  Node<Shape*>* reuse = clear ? list.FirstNode() : nullptr;
  for (NestInsertSetItem* it : items) {
    NestInsertSet* m = it->member;
    // Each member continues at the node where the previous one stopped. With 10 old shapes of
    // matching classes and members of 4 and 3 shapes, the first rewrites nodes 1 to 4, the second
    // 5 to 7, and the loop below deletes 8 to 10.
    reuse = m->EmitShapes(list, reuse, filter, m->angle, m->scaleY, m->scaleX,
                          m->EffectiveInsertionPoint(), ignoreMark, ignoreInner);
  }
  while (reuse) {
    // The successor is read before the node is deleted.
    Node<Shape*>* next = reuse->next;
    list.Delete(reuse);
    reuse = next;
  }
  // The cursor may still stand on a node that was just deleted.
  outline.cursor.Reset();
}

bool NestInsertSet::IsPartOf(const NestPart* p) const {
  if (NestInsert::IsPartOf(p)) return true;
  for (NestInsertSetItem* it : items)
    if (it->member->IsPartOf(p)) return true;
  return false;
}

bool NestInsertSet::RotateToMinArea(int filter, bool keepCentre, StopFlag stopFlag,
                                    double tolerance, bool ignoreMark, bool ignoreInner,
                                    double precision) {
  if (items.IsEmpty())
    return NestInsert::RotateToMinArea(filter, keepCentre, stopFlag, tolerance, ignoreMark,
                                       ignoreInner, precision);
  // A filter mismatch is not a failure: false is reserved for a stopped search.
  if (!Matches(filter)) return true;

  double turn = 0;
  const bool done = MinAreaTurn(stopFlag, tolerance, ignoreMark, ignoreInner, precision, turn);
  // The centre has to be read between these two calls: MinAreaTurn has just refreshed the bounds,
  // and TurnMembers replaces them. The turn is applied even after a stop, since it is then the
  // best one found so far.
  const RealPointType centre = BoundsCentre();
  TurnMembers(turn, ignoreMark, ignoreInner);

  if (keepCentre) {
    // Turning about the origin also carries the group away. If the centre was (100, 50) and is now
    // (-50, 100), every member is shifted by (150, -50).
    const RealPointType now = BoundsCentre();
    for (NestInsertSetItem* it : items)
      it->member->MoveBy(FilterAll, centre.x - now.x, centre.y - now.y);
    // MoveBy changed only the members, so the group's bounds are rebuilt once more.
    UpdateOutline(ignoreInner, ignoreMark);
  }
  return done;
}

// Measures without moving any member: their shapes are gathered into a temporary part, and a probe
// placed from it runs the single-part search. The probe starts at angle 0, so its final angle is
// the turn itself.
bool NestInsertSet::MinAreaTurn(StopFlag stopFlag, double tolerance, bool ignoreMark,
                                bool ignoreInner, double precision, double& turn) {
  UpdateOutline(ignoreInner, ignoreMark);
  // The members' current outlines as one body, turned about the origin.
  NestPart body;
  for (NestInsertSetItem* it : items)
    it->member->CollectShapesAtPose(body.shapes.shapes, FilterAll, true, ignoreMark,
                                    ignoreInner, false);
  // The probe only points to body, so body is declared first and outlives it. Marks and inner
  // shapes were already left out while collecting, hence the two false flags in the search.
  NestInsert probe(&body);
  const bool done =
      probe.RotateToMinArea(FilterAll, false, stopFlag, tolerance, false, false, precision);
  turn = probe.angle;
  return done;
}

void NestInsertSet::TurnMembers(double turn, bool ignoreMark, bool ignoreInner) {
  const RealPointType origin(0, 0);
  for (NestInsertSetItem* it : items)
    it->member->RotateAbout(FilterAll, origin, RotateFree, turn);
  UpdateOutline(ignoreInner, ignoreMark);
}

// ---- operations on members ----

void NestInsertSet::CollectSelectedForRemoval(std::vector<InsertForDeleteItem*>& orders) {
  // Walks the nodes rather than the elements because an order needs the node. Orders also keep the
  // address of itemCursor, so this group must outlive them.
  for (Node<NestInsertSetItem*>* n = items.FirstNode(); n; n = n->next) {
    NestInsertSet* m = n->data->member;
    // Only members with a part are ordered; a selected group is searched instead of removed whole.
    // An ordered member is not searched further, so no order points into something another order
    // deletes.
    if (m->IsSelected() && m->part != nullptr)
      orders.push_back(new InsertForDeleteItem(&itemCursor, n));
    else
      m->CollectSelectedForRemoval(orders);
  }
}

// An instance of p at another scale stays and clears keep when checkScale is set; for example,
// scaleX 2 against sx 1. Scales are compared exactly. Nothing here sets keep to true, so the
// caller must initialise it.
void NestInsertSet::CollectInstancesForRemoval(bool checkScale, const NestPart* p, bool& keep,
                                               std::vector<InsertForDeleteItem*>& orders,
                                               double sx, double sy) {
  for (Node<NestInsertSetItem*>* n = items.FirstNode(); n; n = n->next) {
    NestInsertSet* m = n->data->member;
    if (p != nullptr && m->part == p) {
      if (checkScale && (m->scaleX != sx || m->scaleY != sy))
        keep = false;
      else
        orders.push_back(new InsertForDeleteItem(&itemCursor, n));
    } else {
      m->CollectInstancesForRemoval(checkScale, p, keep, orders, sx, sy);
    }
  }
}

bool NestInsertSet::RotateMembersAbout(int filter, const RealPointType& centre, double degrees) {
  // A zero turn reports that nothing was changed, without asking the members.
  if (degrees == 0) return false;
  if (items.IsEmpty()) return NestInsert::RotateAbout(filter, centre, RotateFree, degrees);
  bool any = false;
  for (NestInsertSetItem* it : items)
    any = it->member->RotateAbout(filter, centre, RotateFree, degrees) || any;
  return any;
}

// Removes at once instead of through orders, and looks at direct members only; members of nested
// groups stay.
bool NestInsertSet::RemoveSelectedMembers() {
  bool any = false;
  Node<NestInsertSetItem*>* n = items.FirstNode();
  while (n) {
    // The successor is fetched first because the node may be unlinked below.
    Node<NestInsertSetItem*>* next = n->next;
    NestInsertSet* m = n->data->member;
    if (m->IsSelected() && m->part != nullptr) {
      NestInsertSetItem* record = items.Unlink(n);
      delete record->member;
      delete record;
      any = true;
    }
    n = next;
  }
  // The cursor could still refer to a removed node.
  itemCursor.Reset();
  return any;
}

int NestInsertSet::CountSelectedMembers() const {
  // Relies on the group's flag being in step with its members. Nested groups have no part and are
  // not counted, nor are their members.
  if (!IsSelected()) return 0;
  int count = 0;
  for (NestInsertSetItem* it : items)
    if (it->member->IsSelected() && it->member->part != nullptr) ++count;
  return count;
}

// Appends the single parts at the bottom of any nesting; array is not emptied first. The filter
// and name are tested on those parts, not on the groups above them. A null partName accepts every
// name.
void NestInsertSet::CollectItems(int filter, const char* partName,
                                 std::vector<NestInsertSet*>& array) {
  if (!items.IsEmpty()) {
    for (NestInsertSetItem* it : items) it->member->CollectItems(filter, partName, array);
    return;
  }
  if (part == nullptr || !Matches(filter)) return;
  if (partName != nullptr && !EqualNoCase(part->name, partName)) return;
  array.push_back(this);
}

// ---- cut-in flags ----

bool NestInsertSet::FlushCutinItems(std::vector<CutinItem>& pending,
                                    std::vector<NestInsertSet*>& array, NestPart* startPart) {
  SafeStableSort(pending, CutinItemBefore);
  bool ok = true;
  for (const CutinItem& item : pending) {
    // The nothrow form returns null when memory runs out, so the flags already made can be kept.
    NestInsertSet* flag = new (std::nothrow) NestInsertSet(startPart);
    if (!flag) {
      ok = false;
      break;
    }
    flag->basePoint.x = item.point.x;
    flag->basePoint.y = item.point.y;
    flag->layer = kCutinFlagLayer;
    // The outline is in plate coordinates, so it is built only after the base point is set.
    flag->UpdateOutline(false, false);
    array.push_back(flag);
  }
  // Points left over after a failure are dropped as well.
  pending.clear();
  return ok;
}

bool NestInsertSet::GenerateCutinFlags(std::vector<NestInsertSet*>& array, NestPart* startPart,
                                       const DwgNode* obstacles, double spacing) {
  // This drops the pointers without deleting the flags, so earlier results must already have
  // another owner.
  array.clear();
  // The contour list must not be empty because its first element is read below.
  if (part == nullptr || startPart == nullptr || IsCutinFlag() || part->contours.IsEmpty())
    return false;

  const PartPose pose = Pose();
  std::vector<CutinItem> pending;
  const NestContour* first = part->contours.First();
  int kindMask = first->LayerMask();
  bool kindOpen = first->isOpen;
  try {
    for (const NestContour* c : part->contours) {
      RealPointType point;
      // A contour without a usable point is skipped before its kind is looked at, so it does not
      // end the current run.
      if (!c->FindCutinPoint(part->basePoint, obstacles, point, spacing, pose)) continue;
      const int mask = c->LayerMask();
      // A kind is the layer mask together with open or closed. Only neighbouring contours form a
      // run: masks 1, 1, 2, 1 give three runs, each sorted by itself and appended in contour
      // order.
      if (mask != kindMask || c->isOpen != kindOpen) {
        if (!FlushCutinItems(pending, array, startPart)) return !array.empty();
        kindMask = mask;
        kindOpen = c->isOpen;
      }
      CutinItem item;
      item.point.x = point.x;
      item.point.y = point.y;
      item.layerMask = mask;
      pending.push_back(item);
    }
    // No change of kind follows the last run, so it is flushed here.
    FlushCutinItems(pending, array, startPart);
  } catch (const std::bad_alloc&) {
    // Out of memory: keep the flags made so far.
  }
  return !array.empty();
}
