// A part: the entities of one block, its contours and its name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "nesting/nest_callbacks.h"
#include "nesting/nest_contour.h"
#include "qmxlib/list.h"

class NestPart {
public:
  NestPart();
  ~NestPart();
  NestPart(const NestPart&) = delete;
  NestPart& operator=(const NestPart&) = delete;

  List<NestContour*> contours;  // owned; empty until built
  ListIteror<NestContour*> contourCursor;
  std::string name;             // block name, UTF-8
  NestContour shapes;           // all entities of the block, block coordinates
  // A shape held by a contour -> the shape of `shapes` it was cloned from.
  std::unordered_map<const Shape*, const Shape*> sourceOf;
  RealPointType basePoint;
  // Shapes of `shapes` left out of the closed loops by the last BuildContours: chains with a
  // free end that hang on a loop (a centre mark or leader touching an outline). They form open
  // contours of their own.
  std::vector<const Shape*> strayShapes;

  bool IsStartPart() const;
  void AddShape(Shape* shape);
  bool CopyShapesFrom(const List<Shape*>& list);
  // 1 when copying the shapes failed, else 0.
  int CopyFrom(const NestPart& other);
  bool IsSamePart(const NestPart& other) const;
  void SanitizeName();
  // Chains the part's lines, arcs and circles into contours; false when stopped. Pieces that
  // dangle from a closed loop are chained apart (see strayShapes), so they never make the
  // loop open.
  bool BuildContours(StopFlag stopFlag);
};

// A new START part (one start-marker Insert), or null when out of memory.
NestPart* MakeStartPart();

// Block-name rules; byte counts are those of the GBK encoding of the name.
std::string SafeBlockName(const std::string& name);
std::string ShortenName(const std::string& name, int maxLength);
std::string AppendIndex(const std::string& name, int index);
void MakePartNamesUnique(List<NestPart*>& parts);
