// Long outlines of lines, kept once per part kind in the part's own frame (scaled, not yet
// turned or moved), so that a copy at any pose is searched and measured by turning a short
// simplified copy and its convex hull instead of rebuilding thousands of shapes per pose.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "nesting/collision_index.h"
#include "nesting/hull_bounds.h"
#include "nesting/nest_callbacks.h"
#include "qmxlib/list.h"

class NestInsert;
class NestInsertSet;
class NestPart;

// The points whose box is the box of the shapes (line ends and points; texts do not count),
// appended to out, and the number of lines among the shapes. False when a shape of another
// kind (an arc, a circle) makes the box more than the box of its end points.
bool LinePoints(const List<Shape*>& shapes, bool ignoreInner, bool ignoreMark,
                std::vector<hull::Point>& out, std::size_t& lines);

class LongOutlines {
public:
  // One part at one pair of scales, in the frame where a point p of the part lies at
  // (p - part base point) * scales: the frame of a copy with no turn and its insertion point at
  // the origin.
  struct Model {
    std::vector<DWGDATA> simple;     // the Douglas-Peucker copy's elements
    std::vector<hull::Point> hull;   // the convex hull of the outline's points
    std::size_t elements = 0;        // elements of the exact outline
    std::size_t lines = 0;           // lines of the exact outline
  };

  // An item at its current pose: the simplified copy to search with (clearance grown by the
  // simplification's tolerance), the hull of the exact outline's points and its box.
  struct Posed {
    collision::ItemShape simple;
    std::vector<hull::Point> hull;
    RealPointType lo, hi;  // box of the exact outline
    std::size_t elements = 0, lines = 0;
  };

  LongOutlines(bool ignoreInner, bool ignoreMark);
  LongOutlines(const LongOutlines&) = delete;
  LongOutlines& operator=(const LongOutlines&) = delete;

  // The model of a single copy's outline simplified with the tolerance given (every point of
  // the outline lies within it of the copy); null when the item is a group, the outline has
  // anything but lines and points (an arc's box is not the box of its ends), or it is too short
  // to gain from a simplified copy. Safe to call from several threads.
  const Model* For(const NestInsert* item, double tolerance);

  // The item (a single copy, or a group whose every member at any depth has a model) at its
  // current pose. False when some copy has no model.
  bool Pose(const NestInsertSet* item, double tolerance, Posed& out);

  // The turn about the origin that brings the points to the smallest axis-parallel box, and the
  // shift that then keeps the box's centre where it was (the search of the smallest-rectangle
  // turn on a large outline, on its hull). False when stopped.
  static bool MinAreaTurn(const std::vector<hull::Point>& points, StopFlag stopFlag,
                          double tolerance, double precision, double& turn,
                          RealPointType& shift);

private:
  bool ignoreInner_, ignoreMark_;
  std::mutex mutex_;
  // Null models are kept too: a part found unsuitable is not examined again.
  std::map<std::tuple<const NestPart*, double, double, double>, std::unique_ptr<Model>> models_;

  std::unique_ptr<Model> Build(const NestInsert* item, double tolerance) const;
  bool AddPosed(const NestInsertSet* item, double tolerance, Posed& out, bool& first);
};
