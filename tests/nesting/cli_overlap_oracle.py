#!/usr/bin/python3
"""Independent check of a layout written by tarvin-nest, with shapely.

usage: cli_overlap_oracle.py OUTLINES.json [REPORT.json]
       cli_overlap_oracle.py --many OUTLINES.json [OUTLINES.json ...]

OUTLINES.json is what `tarvin-nest --outlines` writes: every placed copy with its closed
contours as polygons in plate coordinates. Checks:
  * no two copies overlap (their collision contours as solids, even-odd; touching and slivers
    thinner than the flattening tolerance are allowed);
  * copies reported on the plate lie within the plate; copies off the plate lie wholly right
    of it;
  * every two copies are at least the spacing apart, and every copy on the plate keeps the
    margin from all four plate edges (both read from OUTLINES.json; missing means 0), within
    the flattening tolerance;
  * with REPORT.json (`--json`): the counts and the utilisation agree with the polygons.
Prints one line per fault and exits 1 when there is any; prints a summary and exits 0 otherwise.
With --many, every file is checked (without a report) and the faults of all are printed.
"""
import json
import sys

from shapely.geometry import Polygon

# Polygons approximate arcs within 0.005 mm; an overlap thinner than this is no overlap.
THIN = 0.02
# Bounds may exceed the plate by rounding only.
EDGE = 0.01
# Gaps and margins may fall short by the flattening of arcs (0.005 mm on each side) and rounding.
FLAT = 0.011


def solid(contours, only_colliding):
    """Even-odd union of the closed contours: outer contours minus holes plus islands."""
    shape = None
    for c in contours:
        if only_colliding and not c["collides"]:
            continue
        pts = c["points"]
        if len(pts) < 3:
            continue
        poly = Polygon(pts)
        if not poly.is_valid:
            poly = poly.buffer(0)
        shape = poly if shape is None else shape.symmetric_difference(poly)
    return shape


def check(outlines, report_path, faults):
    """Appends the faults of one layout; returns a summary."""
    with open(outlines, encoding="utf-8") as f:
        data = json.load(f)
    length = data["plate"]["length"]
    width = data["plate"]["width"]
    margin = data.get("margin", 0.0)
    spacing = data.get("spacing", 0.0)
    copies = []
    material = 0.0
    for index, part in enumerate(data["parts"]):
        body = solid(part["contours"], True)
        mat = solid(part["contours"], False)
        if body is None or body.is_empty:
            faults.append(f"copy {index} ({part['name']}): no closed collision contour")
            continue
        minx, miny, maxx, maxy = body.bounds
        if part["on_plate"]:
            material += mat.area
            if minx < -EDGE or miny < -EDGE or maxx > length + EDGE or maxy > width + EDGE:
                faults.append(f"copy {index} ({part['name']}) reported on the plate lies outside "
                              f"it: {body.bounds}")
            elif (minx < margin - FLAT or miny < margin - FLAT or maxx > length - margin + FLAT
                  or maxy > width - margin + FLAT):
                faults.append(f"copy {index} ({part['name']}) on the plate is closer than the "
                              f"margin {margin} to an edge: {body.bounds}")
        elif minx < length - EDGE:
            faults.append(f"copy {index} ({part['name']}) off the plate is not wholly right of "
                          f"it: x from {minx:.3f}")
        copies.append((minx, maxx, miny, maxy, index, part["name"], body))

    # Sweep along X: only copies whose boxes overlap are intersected.
    copies.sort(key=lambda c: c[0])
    active = []
    pairs = 0
    for c in copies:
        active = [a for a in active if a[1] + spacing >= c[0]]
        for a in active:
            if a[3] + spacing < c[2] or c[3] + spacing < a[2]:
                continue
            pairs += 1
            common = a[6].intersection(c[6])
            if common.area > 0 and not common.buffer(-THIN).is_empty:
                faults.append(f"copies {a[4]} ({a[5]}) and {c[4]} ({c[5]}) overlap by "
                              f"{common.area:.3f} mm2")
            elif spacing > 0:
                gap = a[6].distance(c[6])
                if gap < spacing - FLAT:
                    faults.append(f"copies {a[4]} ({a[5]}) and {c[4]} ({c[5]}) are {gap:.3f} mm "
                                  f"apart, closer than the spacing {spacing}")
        active.append(c)

    if report_path:
        with open(report_path, encoding="utf-8") as f:
            report = json.load(f)
        on_plate = sum(1 for p in data["parts"] if p["on_plate"])
        if report["copies"] != len(data["parts"]):
            faults.append(f"report counts {report['copies']} copies, outlines {len(data['parts'])}")
        if report["on_plate"] != on_plate:
            faults.append(f"report counts {report['on_plate']} on the plate, outlines {on_plate}")
        expected = material / (length * width)
        if abs(report["utilisation"] - expected) > 1e-3 * max(expected, 1e-9) + 1e-9:
            faults.append(f"utilisation {report['utilisation']} but the polygons give {expected}")

    return f"{len(copies)} copies, {pairs} close pairs checked, material {material:.1f} mm2"


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    faults = []
    if argv[1] == "--many":
        summary = f"{len(argv) - 2} layouts"
        for path in argv[2:]:
            mine = []
            check(path, None, mine)
            faults += [f"{path}: {fault}" for fault in mine]
    else:
        summary = check(argv[1], argv[2] if len(argv) > 2 else None, faults)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"ok: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
