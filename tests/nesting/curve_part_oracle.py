#!/usr/bin/python3
"""Checks a nesting run of one curved part drawing against ezdxf's own reading of it.

usage: curve_part_oracle.py PART.dxf OUTLINES.json REPORT.json SPACING

  * the part's net area and its size (bounding box) in the report agree with ezdxf's
    flattening of the drawing (inserts exploded by ezdxf, $INSUNITS applied);
  * every two copies on the plate keep the spacing (closest distance of their outlines).
Prints one line per fault and exits 1 when there is any.
"""
import json
import sys

import ezdxf
from ezdxf import path, units
from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union

FLATTEN = 0.001
AREA_TOL = 2e-3  # relative
SIZE_TOL = 0.02  # mm
GAP_TOL = 0.05   # mm


def flattened(doc):
    def entities(layout):
        for e in layout:
            if e.dxftype() == "INSERT":
                yield from e.virtual_entities()
            else:
                yield e
    factor = 1.0
    insunits = doc.header.get("$INSUNITS", 0)
    if insunits not in (0, 4):
        factor = units.conversion_factor(insunits, units.MM)
    lines = []
    for e in entities(doc.modelspace()):
        if e.dxftype() not in ("LINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE"):
            continue
        pts = [(v.x * factor, v.y * factor) for v in path.make_path(e).flattening(FLATTEN)]
        if len(pts) >= 2:
            lines.append(LineString(pts))
    return lines


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    doc = ezdxf.readfile(argv[1])
    lines = flattened(doc)
    solid = None
    # Faces of the drawing combined even-odd (each face by its outer ring; the holes are faces
    # of their own).
    for poly in polygonize(unary_union(lines)):
        face = Polygon(poly.exterior)
        solid = face if solid is None else solid.symmetric_difference(face)
    faults = []
    minx, miny, maxx, maxy = unary_union(lines).bounds
    with open(argv[3], encoding="utf-8") as f:
        report = json.load(f)
    part = report["parts"][0]
    area = solid.area if solid is not None else 0.0
    if abs(part["area"] - area) > AREA_TOL * area:
        faults.append(f"net area {part['area']} but ezdxf gives {area:.4f}")
    for ours, theirs, what in ((part["size"][0], maxx - minx, "width"),
                               (part["size"][1], maxy - miny, "height")):
        if abs(ours - theirs) > SIZE_TOL:
            faults.append(f"{what} {ours} but ezdxf gives {theirs:.4f}")

    spacing = float(argv[4])
    with open(argv[2], encoding="utf-8") as f:
        outlines = json.load(f)
    bodies = []
    for copy in outlines["parts"]:
        if not copy["on_plate"]:
            continue
        shape = None
        for c in copy["contours"]:
            if c["collides"] and len(c["points"]) >= 3:
                poly = Polygon(c["points"]).buffer(0)
                shape = poly if shape is None else shape.symmetric_difference(poly)
        bodies.append(shape)
    for i in range(len(bodies)):
        for j in range(i + 1, len(bodies)):
            gap = bodies[i].distance(bodies[j])
            if gap < spacing - GAP_TOL:
                faults.append(f"copies {i} and {j} are {gap:.3f} mm apart, spacing {spacing}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"ok: area {area:.3f}, size {maxx - minx:.3f} x {maxy - miny:.3f}, {len(bodies)} copies")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
