// An item of the layout: a placed part, or (with members and no part) a group of placed
// parts moved, turned and mirrored as one body. Also the cut-in flag generation of one part.
#pragma once

#include <vector>

#include "nesting/nest_insert.h"

class NestInsertSet;

// A member record of a group; does not own the member.
struct NestInsertSetItem {
  NestInsertSet* member = nullptr;
};

// A cut-in point in plate coordinates with the layer mask of its contour.
struct CutinItem {
  RealPointType point;
  int layerMask = 0;
};

// A removal order; destroying it carries the removal out. Mode 0: a top-level layout item
// (the node's element is deleted); mode 1: a member of a group (the member record and the
// member are deleted).
class InsertForDeleteItem {
public:
  InsertForDeleteItem(ListIteror<NestInsertSet*>* layoutCursor, Node<NestInsertSet*>* node);
  InsertForDeleteItem(ListIteror<NestInsertSetItem*>* memberCursor,
                      Node<NestInsertSetItem*>* node);
  ~InsertForDeleteItem();
  InsertForDeleteItem(const InsertForDeleteItem&) = delete;
  InsertForDeleteItem& operator=(const InsertForDeleteItem&) = delete;

  unsigned char mode = 0;

private:
  ListIteror<NestInsertSet*>* layoutCursor_ = nullptr;
  Node<NestInsertSet*>* layoutNode_ = nullptr;
  ListIteror<NestInsertSetItem*>* memberCursor_ = nullptr;
  Node<NestInsertSetItem*>* memberNode_ = nullptr;
};

class NestInsertSet : public NestInsert {
public:
  explicit NestInsertSet(NestPart* part = nullptr);
  ~NestInsertSet() override;  // deletes the member records only

  List<NestInsertSetItem*> items;  // owns the records, not the members
  ListIteror<NestInsertSetItem*> itemCursor;
  bool grouped = false;

  bool IsGroup() const { return part == nullptr && !items.IsEmpty(); }
  void AddMember(NestInsertSet* member);

  void SetSelected(bool flag) override;
  bool ToggleSelection() override;
  void SetScaleX(double value) override;
  void SetScaleY(double value) override;
  void SetBasePoint(const RealPointType& point) override;
  void SetOffsetX(double value) override;
  void SetOffsetY(double value) override;
  void SetAngle(double value) override;
  void DrawSelection(View& view) override;
  void ToggleIfNear(const RealPointType& point, double tolerance) override;
  bool SelectIfNear(const RealPointType& point, bool select, double tolerance) override;
  bool MoveBy(int filter, double dx, double dy) override;
  bool RotateAbout(int filter, const RealPointType& centre, int mode, double degrees) override;
  bool ScaleAbout(int filter, const RealPointType& centre, bool keepCentre, double sx,
                  double sy) override;
  bool Transform(int filter, const RealPointType& point, double angle, double sy, double sx,
                 double dy, double dx) override;
  bool SelectInRect(const RealPointType& corner1, const RealPointType& corner2,
                    bool select) override;
  void BuildOutline(int filter, bool clear, bool ignoreMark, bool ignoreInner) override;
  bool IsPartOf(const NestPart* part) const override;
  bool RotateToMinArea(int filter, bool keepCentre, StopFlag stopFlag, double tolerance,
                       bool ignoreMark, bool ignoreInner, double precision) override;
  // The group's part of RotateToMinArea (filter FilterAll, centre not kept) in two steps: the
  // turn about the origin that gives the members' outlines together their smallest rectangle
  // (false when stopped), and turning the members by it. A group whose members stand exactly
  // as another's may take that one's turn without measuring again.
  bool MinAreaTurn(StopFlag stopFlag, double tolerance, bool ignoreMark, bool ignoreInner,
                   double precision, double& turn);
  void TurnMembers(double turn, bool ignoreMark, bool ignoreInner);

  virtual void CollectSelectedForRemoval(std::vector<InsertForDeleteItem*>& orders);
  virtual void CollectInstancesForRemoval(bool checkScale, const NestPart* part, bool& keep,
                                          std::vector<InsertForDeleteItem*>& orders,
                                          double scaleX, double scaleY);
  virtual bool RotateMembersAbout(int filter, const RealPointType& centre, double degrees);
  virtual bool RemoveSelectedMembers();
  virtual int CountSelectedMembers() const;
  virtual void CollectItems(int filter, const char* partName, std::vector<NestInsertSet*>& array);
  // Cut-in flags (new placed parts of startPart, layer 1) for this placed part's contours.
  virtual bool GenerateCutinFlags(std::vector<NestInsertSet*>& array, NestPart* startPart,
                                  const DwgNode* obstacles, double spacing);

private:
  // A group counts as selected while any member is.
  void SyncSelection();
  // Sorts the pending points left to right (then bottom to top), appends one flag per point
  // to array and empties pending. False when a flag could not be allocated.
  static bool FlushCutinItems(std::vector<CutinItem>& pending,
                              std::vector<NestInsertSet*>& array, NestPart* startPart);
};
