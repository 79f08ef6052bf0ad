// A chain of touching lines, arcs and circles of a part, with its cut-in candidates.
// Also used as a plain owned shape list (a part's shapes, a placed part's outline).
#pragma once

#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "nesting/nest_geometry.h"
#include "qmxlib/list.h"

// The pose of a placed part: shapes are transformed relative to the part's base point,
// scaled, rotated by angle and moved to the insertion point.
struct PartPose {
  double angle = 0;
  double scaleY = 1;
  double scaleX = 1;
  RealPointType insertionPoint;
};

// Class of a candidate cut-in point, carried in the point's layer field.
enum CandidateClass : int {
  CandidateEnd = 0,
  CandidateMid = 1,
  CandidateQuarter = 2,
  CandidateCircle = 3,
};

// Layer mask bits.
enum LayerMaskBit : int {
  MaskLayer4 = 1,
  MaskLayer8 = 2,
  MaskMark = 4,
  MaskLayer5 = 8,
  MaskInner = 16,
  MaskOther = 32,
};

class NestContour {
public:
  NestContour();
  ~NestContour() = default;
  NestContour(const NestContour&) = delete;
  NestContour& operator=(const NestContour&) = delete;

  List<Shape*> shapes;  // owned
  ListIteror<Shape*> cursor;
  bool isOpen = false;

  // Inserts in front of the first shape (the chain grows at its front).
  bool AddShape(Shape* shape);
  // Appends at the end (plain shape-list use).
  void AppendShape(Shape* shape);
  void Clear();
  int Count() const { return static_cast<int>(shapes.Count()); }

  bool TouchesFirst(const Shape& shape) const;
  int LayerMask() const;
  void UpdateOpenState();
  std::vector<RealPointType> CandidatePoints(const RealPointType& basePoint,
                                             const PartPose& pose) const;
  // A free end, else the first candidate whose circle of radius 2 x spacing meets the
  // obstacles in at most 2 points, else the first candidate. False without candidates.
  bool FindCutinPoint(const RealPointType& basePoint, const DwgNode* obstacles,
                      RealPointType& out, double spacing, const PartPose& pose) const;
  bool IsNearPoint(const RealPointType& point, double tolerance) const;
};

// Of the class-0 points, those not paired with a coinciding one are free ends. False when
// none is left (closed); otherwise the free end chosen by the up-and-right rule.
bool FindFreeEnd(const std::vector<RealPointType>& points, RealPointType& out);
