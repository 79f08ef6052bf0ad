#!/usr/bin/python3
"""Writes nest_drawing_foreign.dxf (a nest drawing made by another program: ezdxf, R2000) and
nest_drawing_foreign.txt (for each placed part INSERT, in file order, the bounding box of what
ezdxf draws for it). The reader test checks parts, poses and outlines against these.

usage: /usr/bin/python3 nest_drawing_make_foreign.py [OUTPUT_FOLDER]
"""
import math
import os
import sys

import ezdxf
from ezdxf.math import Vec3

# block, x, y, X scale, Y scale, rotation, layer. The last two are not placed: a frozen layer
# and unequal scales.
INSERTS = [
    ("PLATE-A", 100, 100, 1, 1, 0, "1"),
    ("PLATE-A", 600, 300, 1, 1, 30, "1"),
    ("plate-a", 1000, 200, -1, 1, 0, "1"),
    ("Gusset", 300, 600, 2, 2, 90, "1"),
    ("Gusset", 800, 800, -1, 1, 45, "4"),
    ("START", 100, 150, 1, 1, 0, "1"),
    ("start", 600, 300, 1, 1, 0, "1"),
    ("Hidden", 50, 50, 1, 1, 0, "HIDE"),
    ("PLATE-A", 1500, 100, 2, 1, 0, "1"),
]


def build(doc):
    doc.layers.add("1", color=1)
    doc.layers.add("2", color=2)
    doc.layers.add("4", color=4)
    doc.layers.add("6", color=6)
    hide = doc.layers.add("HIDE", color=3)
    hide.freeze()

    plate = doc.blocks.new(name="PLATE-A")
    plate.add_lwpolyline([(0, 0), (200, 0), (200, 100), (0, 100)], close=True,
                         dxfattribs={"layer": "1"})
    plate.add_circle((50, 50), 10, dxfattribs={"layer": "2"})
    plate.add_circle((150, 50), 10, dxfattribs={"layer": "2"})
    plate.add_line((100, 0), (100, 100), dxfattribs={"layer": "6"})

    gusset = doc.blocks.new(name="Gusset", base_point=(10, 10))
    gusset.add_line((10, 10), (110, 10), dxfattribs={"layer": "1"})
    gusset.add_line((10, 10), (10, 110), dxfattribs={"layer": "1"})
    gusset.add_arc((110, 110), 100, 180, 270, dxfattribs={"layer": "1"})
    gusset.add_blockref("START", (20, 20), dxfattribs={"layer": "0"})

    # The file's own START block must never be read as a part.
    start = doc.blocks.new(name="START")
    start.add_line((-500, -500), (500, 500), dxfattribs={"layer": "0"})

    hidden = doc.blocks.new(name="Hidden")
    hidden.add_circle((0, 0), 5, dxfattribs={"layer": "1"})

    msp = doc.modelspace()
    for a, b in (((0, 0), (2000, 0)), ((0, 0), (0, 1000)), ((2000, 1000), (0, 1000)),
                 ((2000, 1000), (2000, 0))):
        msp.add_line(a, b, dxfattribs={"layer": "0"})
    for name, x, y, sx, sy, rot, layer in INSERTS:
        msp.add_blockref(name, (x, y), dxfattribs={"layer": layer, "xscale": sx, "yscale": sy,
                                                   "zscale": abs(sx), "rotation": rot})


def arc_points(e, start, end):
    ocs = e.ocs()
    c = Vec3(e.dxf.center)
    r = e.dxf.radius
    sweep = (end - start) % 360.0 or 360.0
    angles = [start, end] + [90.0 * k for k in range(8) if (90.0 * k - start) % 360.0 <= sweep]
    return [ocs.to_wcs(c + Vec3(r * math.cos(math.radians(a)), r * math.sin(math.radians(a)), 0))
            for a in angles]


def points(e):
    t = e.dxftype()
    if t == "LINE":
        return [Vec3(e.dxf.start), Vec3(e.dxf.end)]
    if t == "CIRCLE":
        return arc_points(e, 0.0, 360.0)
    if t == "ARC":
        return arc_points(e, e.dxf.start_angle, e.dxf.end_angle)
    if t == "INSERT":
        if e.dxf.name.upper() == "START":
            return [Vec3(e.dxf.insert)]  # a cut-in marker stands for its point
        return [p for sub in e.virtual_entities() for p in points(sub)]
    if t in ("LWPOLYLINE", "POLYLINE"):
        return [p for sub in e.virtual_entities() for p in points(sub)]
    return []


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    doc = ezdxf.new("R2000")
    build(doc)
    doc.saveas(os.path.join(folder, "nest_drawing_foreign.dxf"))
    with open(os.path.join(folder, "nest_drawing_foreign.txt"), "w", encoding="ascii") as f:
        for ref in doc.modelspace().query("INSERT"):
            name = ref.dxf.name
            if name.upper() == "START" or ref.dxf.layer == "HIDE" or \
                    abs(ref.dxf.xscale) != abs(ref.dxf.yscale):
                continue
            pts = points(ref)
            f.write("%s %.17g %.17g %.17g %.17g\n" % (
                name, min(p.x for p in pts), min(p.y for p in pts), max(p.x for p in pts),
                max(p.y for p in pts)))


if __name__ == "__main__":
    main()
