#!/usr/bin/python3
"""Independent check of the gaps of a layout written by tarvin-nest, with shapely.

usage: optimise_gap_oracle.py OUTLINES.json

OUTLINES.json is what `tarvin-nest --outlines` writes. For the copies on the plate, checks:
  * every two copies are at least the spacing apart (their collision contours as solids,
    even-odd, so a copy inside another's hole is measured to the hole's edge);
  * every copy lies inside the plate shrunk by the margin.
Prints one line per fault and exits 1 when there is any; prints a summary and exits 0 otherwise.
"""
import json
import sys

from shapely.geometry import Polygon

# The exported polygons stand for arcs within 0.005 mm; gaps may look that much smaller.
TOL = 0.01


def solid(contours):
    shape = None
    for c in contours:
        if not c["collides"] or len(c["points"]) < 3:
            continue
        poly = Polygon(c["points"])
        if not poly.is_valid:
            poly = poly.buffer(0)
        shape = poly if shape is None else shape.symmetric_difference(poly)
    return shape


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        data = json.load(f)
    length = data["plate"]["length"]
    width = data["plate"]["width"]
    margin = data["margin"]
    spacing = data["spacing"]
    faults = []
    copies = []
    for index, part in enumerate(data["parts"]):
        if not part["on_plate"]:
            continue
        body = solid(part["contours"])
        if body is None or body.is_empty:
            faults.append(f"copy {index} ({part['name']}): no closed collision contour")
            continue
        minx, miny, maxx, maxy = body.bounds
        if (minx < margin - TOL or miny < margin - TOL or maxx > length - margin + TOL
                or maxy > width - margin + TOL):
            faults.append(f"copy {index} ({part['name']}) lies within the margin: {body.bounds}")
        copies.append((minx, maxx, miny, maxy, index, part["name"], body))
    copies.sort(key=lambda c: c[0])
    pairs = 0
    smallest = None
    for a_at, a in enumerate(copies):
        for c in copies[a_at + 1:]:
            if c[0] > a[1] + spacing:
                break
            if a[3] + spacing < c[2] or c[3] + spacing < a[2]:
                continue
            pairs += 1
            gap = a[6].distance(c[6])
            smallest = gap if smallest is None else min(smallest, gap)
            if gap < spacing - TOL:
                faults.append(f"copies {a[4]} ({a[5]}) and {c[4]} ({c[5]}) are {gap:.4f} mm apart, "
                              f"less than the spacing {spacing}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"ok: {len(copies)} copies on the plate, {pairs} close pairs, smallest gap {smallest}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
