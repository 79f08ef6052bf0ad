// The nesting engine: owns the layout and the plate settings, nests automatically and
// offers the layout operations of interactive editing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "nesting/nest_callbacks.h"
#include "nesting/nest_geometry.h"
#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"
#include "nesting/nest_part_position.h"
#include "nesting/optimise_options.h"
#include "nesting/plate_settings.h"
#include "qmxlib/list.h"
#include "qmxlib/qmx_critical_lock.h"

class ReadDXFEx;
class NoFitMemory;
class LongOutlines;

// Obstacles of a placement run: outline shapes (owned clones) and their contour elements.
// Shapes and chain only grow at their ends between two calls of Clear.
struct NestObstacles {
  List<Shape*> shapes;
  ElementChain chain;
  ShapeBoundsCache bounds;
  void Clear() {
    shapes.Clear();
    chain.Clear();
    bounds.Reset();
  }
};

class AutoNestLib {
public:
  AutoNestLib();
  ~AutoNestLib();
  AutoNestLib(const AutoNestLib&) = delete;
  AutoNestLib& operator=(const AutoNestLib&) = delete;

  List<NestInsertSet*> layout;  // owned
  ListIteror<NestInsertSet*> layoutCursor;
  NestObstacles obstacles;
  PlateSettings settings;
  int nestPass = 0;
  bool partsLocked = false;
  QMXCriticalLock selectionLock;

  // Nest drawing files.
  bool OpenNestDrawing(const std::string& fileName, ReadDXFEx& reader);
  bool WriteNestDrawing(List<NestPart*>& parts, const std::string& fileName);

  // Automatic nesting; true when every item was placed, false when stopped.
  bool AutoNest(const StatusCallback& status, const ProgressCallback& progress,
                StopFlag stopFlag);
  // Optimising nesting: searches a denser layout within the options' budget and leaves the
  // best feasible one found, never worse than the layout it started from (optimise_nest.cpp).
  // False when stopped (the layout is then the best found so far).
  bool OptimiseNest(const StatusCallback& status, const ProgressCallback& progress,
                    StopFlag stopFlag, const OptimiseOptions& options,
                    OptimiseReport* report = nullptr);
  bool PairParts(const ProgressCallback& progress, StopFlag stopFlag);
  bool PlacePart(NestInsertSet* item, bool evaluateOnly, bool pairingMode,
                 const NestRegion& region, NestObstacles& obstacles, StopFlag stopFlag,
                 double& value, NoFitMemory* noFit = nullptr);
  // The pose PlacePart would give the item, without applying it; `inside` tells whether it
  // ends on the plate (otherwise the pose is the fallback right of everything placed).
  // False only when stopped. With `noFit` (placements that only add obstacles), an item of a
  // kind that fitted nowhere before is laid beyond the plate without a search, and a kind
  // that fits nowhere now is remembered. Without `verify` a position found on a long
  // outline's simplified copy is taken without the exact test (for a pose only measured).
  bool ChoosePlacement(NestInsertSet* item, bool pairingMode, const NestRegion& region,
                       NestObstacles& obstacles, StopFlag stopFlag, NestPartPosition& pick,
                       bool& inside, NoFitMemory* noFit = nullptr, bool verify = true);
  // Applies a chosen pose (unless evaluateOnly) and adds the item's outline to the obstacles.
  void CommitPlacement(NestInsertSet* item, const NestPartPosition& pick, bool evaluateOnly,
                       NestObstacles& obstacles);
  bool FindPosition(NestInsertSet* item, const NestRegion& region, NestObstacles& obstacles,
                    StopFlag stopFlag, RealPointType& translation);
  // True when the item, with its bounding box moved to start at (x, y), comes closer than the
  // part spacing to the chain's elements or lies inside their material.
  bool TestCollision(NestInsertSet* item, double x, double y, const ElementChain& chain,
                     StopFlag stopFlag);
  // The plate region with the derived values.
  NestRegion PlateRegion() const;

  // Layout operations.
  NestInsertSet* AddPartInstance(NestPart* part, bool place, double scaleY, double scaleX);
  void RemoveAllItems();
  void ClearLayout();
  void RemovePart(bool checkScale, List<NestPart*>& parts, double scaleX, double scaleY,
                  NestPart* part);
  bool RemoveSelected();
  bool ToggleAt(const RealPointType& point, double tolerance);
  bool SelectAt(const RealPointType& point, bool select, double tolerance);
  bool SelectAll(bool select);
  void ToggleAll();
  bool SelectInWindow(const RealPointType& corner1, const RealPointType& corner2, bool select);
  bool MoveSelected(double dx, double dy);
  bool RotateSelected(const RealPointType& centre, double degrees);
  bool ScaleSelected(double sx, double sy);
  int CountSelected() const;
  void SelectionBounds(RealPointType& centre, RealPointType& min, RealPointType& max);
  void CollectLayoutShapes(List<Shape*>& list, int filter, bool append, bool ignoreMark,
                           bool ignoreInner, bool postProcess);
  void CollectItems(int filter, const char* partName, std::vector<NestInsertSet*>& array);
  void StraightenSelected(int filter, StopFlag stopFlag);
  void StraightenTogether(int filter, StopFlag stopFlag);
  bool PasteSelected();
  // direction 1 left, 2 down.
  void PushSelected(const StatusCallback& status, const ProgressCallback& progress,
                    StopFlag stopFlag, int direction);
  bool FindPlaceForSelected(const StatusCallback& status, const ProgressCallback& progress,
                            StopFlag stopFlag);
  int GenerateLayoutCutinFlags(const StatusCallback& status, const ProgressCallback& progress,
                               StopFlag stopFlag, List<NestPart*>& parts, bool selectedOnly);
  int RemoveCutinFlags(int filter);
  void SetPartsLocked(bool flag) { partsLocked = flag; }
  bool PartsLocked() const { return partsLocked; }

private:
  // Long outlines of the parts in their own frame, kept for one automatic nesting run (the
  // parts cannot change meanwhile).
  std::unique_ptr<LongOutlines> longOutlines_;
};
