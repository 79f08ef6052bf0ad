// A placed part: one instance of a part on the plate with its pose, outline and bounds.
#pragma once

#include <vector>

#include "nesting/hull_bounds.h"

#include <cstdint>

#include "geometry/insert.h"
#include "geometry/real_point_type.h"
#include "geometry/view.h"
#include "nesting/nest_callbacks.h"
#include "nesting/nest_contour.h"
#include "nesting/nest_part.h"
#include "qmxlib/list.h"

// Rotation modes of RotateAbout; both turn the base point about the centre.
enum RotateMode : int {
  RotateFree = 0,
  RotateStep = 1,
};

class NestInsert {
public:
  explicit NestInsert(NestPart* part);
  virtual ~NestInsert();
  NestInsert(const NestInsert&) = delete;
  NestInsert& operator=(const NestInsert&) = delete;

  std::int32_t sequenceNo = 0;
  RealPointType basePoint;
  NestPart* part = nullptr;  // not owned; null for a group
  NestContour outline;       // the part's shapes in plate coordinates, as last built
  RealPointType boundsMin;
  RealPointType boundsMax;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double offsetX = 0;
  double offsetY = 0;
  double angle = 0;
  double boundsArea = 0;
  std::int32_t nestPass = 0;
  std::int32_t layer = 0;
  bool selected = false;

  // True when this item passes the selection filter.
  bool Matches(int filter) const;
  RealPointType EffectiveInsertionPoint() const;
  PartPose Pose() const;
  RealPointType BoundsCentre() const;

  virtual void SetSelected(bool flag);
  // Rebuilds the outline, then the bounds (texts excluded) and their area.
  virtual void UpdateOutline(bool ignoreInner, bool ignoreMark);
  virtual double BoundingArea() const;
  // Turns the part to its smallest bounding rectangle; false only when stopped.
  virtual bool RotateToMinArea(int filter, bool keepCentre, StopFlag stopFlag, double tolerance,
                               bool ignoreMark, bool ignoreInner, double precision);
  // The smallest area of the axis-parallel box of the points over every turn about the
  // origin, searched in the stages RotateToMinArea uses for a large outline (starting at no
  // turn, the step size from the points' box), and the turn that gives it. False when stopped.
  static bool MinTurnedArea(const std::vector<hull::Point>& points, StopFlag stopFlag,
                            double tolerance, double precision, double& area,
                            double* turn = nullptr);
  virtual void SetScaleX(double value);
  virtual void SetScaleY(double value);
  virtual void SetBasePoint(const RealPointType& point);
  virtual void SetOffsetX(double value);
  virtual void SetOffsetY(double value);
  virtual void SetAngle(double value);
  virtual void CollectShapes(List<Shape*>& list, int filter, bool append, double angle,
                             double scaleY, double scaleX, const RealPointType& insertionPoint,
                             bool ignoreMark, bool ignoreInner, bool postProcess);
  virtual void BuildOutline(int filter, bool clear, bool ignoreMark, bool ignoreInner);
  virtual void CollectShapesAtPose(List<Shape*>& list, int filter, bool append, bool ignoreMark,
                                   bool ignoreInner, bool postProcess);
  virtual void PostProcess(List<Shape*>& list);
  virtual bool IsPartOf(const NestPart* part) const;
  virtual bool IsSelected() const;
  virtual void Select();
  virtual void Unselect();
  virtual bool ToggleSelection();
  virtual void DrawSelection(View& view);
  virtual void ToggleIfNear(const RealPointType& point, double tolerance);
  virtual bool SelectIfNear(const RealPointType& point, bool select, double tolerance);
  virtual bool MoveBy(int filter, double dx, double dy);
  virtual bool RotateAbout(int filter, const RealPointType& centre, int mode, double degrees);
  virtual bool ScaleAbout(int filter, const RealPointType& centre, bool keepCentre, double sx,
                          double sy);
  virtual bool Transform(int filter, const RealPointType& point, double angle, double sy,
                         double sx, double dy, double dx);
  virtual bool SelectInRect(const RealPointType& corner1, const RealPointType& corner2,
                            bool select);
  virtual bool IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                        bool crossing);
  virtual bool IsCutinFlag() const;
  virtual void ToInsert(Insert& insert) const;

protected:
  // Writes the part's shapes at the given pose into list, reusing the owned entities from
  // node `reuse` on while their class matches (Assign + Transform) and appending clones
  // after that. Returns the first node not rewritten (null when all were), which the caller
  // deletes to finish a rebuild. Nothing is written when the filter does not match.
  Node<Shape*>* EmitShapes(List<Shape*>& list, Node<Shape*>* reuse, int filter, double angle,
                           double scaleY, double scaleX, const RealPointType& insertionPoint,
                           bool ignoreMark, bool ignoreInner);

private:
  // One stage of the smallest-rectangle search: steps + 1 turns of range / steps each way
  // from the current angle; leaves the angle at the better direction's best. False when
  // stopped (the angle is then the best found so far).
  bool SearchStage(double range, int steps, double& best, StopFlag stopFlag, bool ignoreInner,
                   bool ignoreMark);
  // The same stage measuring the box with `areaAt(angle)` instead of rebuilding the outline.
  template <class AreaAt>
  bool SearchStageBy(double range, int steps, double& best, StopFlag stopFlag, AreaAt areaAt);
  // The outline's points relative to the insertion point before turning, when the outline is
  // large and made of lines and points only (its box is then the box of these points).
  bool LargeOutlinePoints(bool ignoreInner, bool ignoreMark, std::vector<hull::Point>& out) const;
};
