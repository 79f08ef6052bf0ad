// The nesting engine's constants in one place, each with the reason for its value. Values that
// follow from the kernel's tolerances are written in terms of them.
#pragma once

#include <cstddef>

#include "geometry/tolerances.h"

namespace NestConst {

// ---- settings ------------------------------------------------------------------------------

// The smallest part-to-part spacing the engine works with: the cut needs some material
// between two parts, and a zero step would stall the position search.
inline constexpr double MinSpacing = 0.5;

// ---- collision tests -----------------------------------------------------------------------

// Element boxes are widened by this much before two elements are intersected exactly: the
// kernel's intersections accept points up to Tol::Geometric off an element, so a box test
// without slack could drop a pair the exact test would call touching. Five times the
// geometric tolerance leaves room for the rounding of moved coordinates.
inline constexpr double PairSlack = 5 * Tol::Geometric;
// Endpoints closer than this belong to the same contour when contours are told apart; the
// kernel treats such points as coinciding.
inline constexpr double JoinTolerance = Tol::Geometric;
// A gap counts as keeping the clearance when it falls short of it by no more than this (mm):
// positions are sums of steps and of the obstacles' coordinates, so a gap meant to be exactly
// the spacing comes out a few units in the last place off.
inline constexpr double ClearanceRounding = 1e-9;
// Fraction along a contour's first element where its probe point for the inside test lies:
// the golden section keeps it away from the element's ends and from its middle, where a
// vertex of a regular outline on the other side is most likely.
inline constexpr double ProbeFraction = 0.3819660112501051;

// An outline of at least this many lines (and nothing but lines and points) is measured on
// its convex hull while the smallest-rectangle search turns it: rebuilding every line for every
// angle tried costs far more than the search itself once a part has thousands of vertices.
// Below it, the search keeps measuring the rebuilt outline.
inline constexpr std::size_t LargeOutlineLines = 1000;

// An item outline of at least this many elements gets a bounding-box hierarchy for the
// meeting test; shorter ones are walked whole, which is cheaper than any descent. Leaves hold
// up to ItemTreeLeaf elements.
inline constexpr std::size_t ItemTreeMinElements = 48;
inline constexpr std::size_t ItemTreeLeaf = 8;

// An item outline of more than this many elements is searched for a position on a simplified
// copy (runs of segments thinned by Douglas-Peucker), with the clearance grown by the
// simplification's tolerance, and the pose found is checked with the exact outline. The
// bundled sample parts have at most a few hundred elements, far below it, so their layouts do
// not change; outlines of thousands of vertices (sampled curves, scanned contours) are where
// the search on every element costs seconds.
inline constexpr std::size_t SimplifyMinElements = 2000;
// The simplification's tolerance: at most this many mm, and at most this share of the spacing,
// so that the clearance the search keeps grows by little.
inline constexpr double SimplifyTolerance = 0.05;
inline constexpr double SimplifySpacingShare = 0.1;

// ---- the obstacle grid ---------------------------------------------------------------------

// Room laid around the elements when the grid has to grow (at least this many mm, or the
// extent of the elements, whichever is larger), so that parts placed next to the others go on
// fitting into the grid without a rebuild for a while.
inline constexpr double GridGrowRoom = 1000.0;
// Room around the elements when the grid is rebuilt after obstacles were dropped: a quarter
// of the extent, at least this many mm; dropping happens between pairing searches, whose
// obstacles are one part.
inline constexpr double GridShrinkShare = 0.25;
inline constexpr double GridShrinkRoom = 100.0;
// A cell is this many times the mean element extent: most elements then fall into one to
// four cells, and a query window of a part touches few cells.
inline constexpr double GridCellPerElement = 1.5;
// Limits of the cell size (mm): finer cells than this only multiply the cell lists of long
// elements, coarser ones make the cells of large layouts hold too many elements.
inline constexpr double GridCellMin = 8.0;
inline constexpr double GridCellMax = 1000.0;
// Upper limit of the number of cells (the cell size doubles until it holds): about 100 MB of
// empty cell lists at most, even for obstacles spread far beyond the plate.
inline constexpr double GridMaxCells = 4.0e6;
// Below that, at most this many cells per indexed element (but always up to GridMinCellsLimit
// cells): parts laid out in a long row beyond the plate would otherwise spread the grid over
// millions of empty cells, two such grids (one per thread of the search) costing hundreds of
// MB for 20,000 copies.
inline constexpr double GridCellsPerElement = 8.0;
inline constexpr double GridMinCellsLimit = 65536.0;

// ---- the position search -------------------------------------------------------------------

// Right edge of the column window: the item's width plus this many scan steps, or half the
// item's width when that is more; the window covers the next few columns of the scan.
inline constexpr double WindowSteps = 10.0;
inline constexpr double WindowItemShare = 0.5;
// Settling and the fine steps of the slide move by the scan step divided by this, and at most
// this many times: the drop and the slide go in whole steps, so the item may stand up to one
// step from its neighbour; two thirds of that are won back without a second scan.
inline constexpr double FineStepDivisor = 3.0;
inline constexpr int FineSteps = 2;
// A slide step landing within this share of the scan step from the margin snaps onto it.
inline constexpr double MarginSnapShare = 0.01;
// Outlines whose run of blocked columns the position search remembers, per thread; more
// distinct outlines than this (parts of many kinds in many orientations) start it afresh.
inline constexpr std::size_t BlockedColumnsKept = 4096;
// Rounding noise allowed at the margins of the region when telling whether a pose ends
// inside it: an item's extent added to a position taken at the margin may come out a few
// units in the last place beyond it.
inline constexpr double EdgeSlack = 1e-6;

// ---- comparing candidate poses -------------------------------------------------------------

// Two pairing values count as equal when they differ by no more than this share of the
// smaller: the smallest-rectangle search itself is only that exact.
inline constexpr double PairingValueTie = 0.001;
// Two placement candidates count as equally far left when their left edges differ by no more
// than this share of the shorter bounding-box diagonal.
inline constexpr double PlacementLeftTie = 0.01;

// ---- layout operations ---------------------------------------------------------------------

// Two bounding-box edges count as level for the order of pushing when they differ by no more
// than this (mm): parts laid out in one row by hand differ by rounding only.
inline constexpr double PushEdgeTie = 0.001;
// A part lies clearly left of (or below) another for the cutting order when both its edges
// are further left (lower) by more than this share of the smaller width (height): parts in
// one column of the layout overlap in X by much more.
inline constexpr double CuttingClearShare = 0.1;
// Two parts of about the same size are cut in the order of their place, not of their size:
// their bounding-box areas count as equal unless they differ by more than this share of the
// smaller one.
inline constexpr double CuttingAreaTie = 0.2;

// ---- messages ------------------------------------------------------------------------------

// Status texts of a run.
inline constexpr int MsgOrientation = 40022;
inline constexpr int MsgPlacement = 40023;
// Status text shown while new places are searched for the selection.
inline constexpr int MsgFindPlace = 40050;

}  // namespace NestConst
