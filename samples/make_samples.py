#!/usr/bin/python3
"""Draws the sample part drawings and the sample nest drawing of samples/.

Run with Debian's python (it has ezdxf):  /usr/bin/python3 samples/make_samples.py
Parts: outer contour on layer "1", holes on layer "2", marking lines on layer "6".
Every outline is closed and made of LINE/ARC/CIRCLE or polylines with bulges.
"""
import math
import os

import ezdxf
from ezdxf.addons import r12writer

HERE = os.path.dirname(os.path.abspath(__file__))
OUTER, HOLE, MARK = "1", "2", "6"


def bulge_for(degrees):
    """Bulge of an arc segment sweeping `degrees` counter-clockwise."""
    return math.tan(math.radians(degrees) / 4.0)


def add_poly(layout, points, layer, allow_lw):
    """A closed polyline; points are (x, y, bulge)."""
    if allow_lw:
        layout.add_lwpolyline(points, format="xyb", close=True, dxfattribs={"layer": layer})
    else:
        p = layout.add_polyline2d(points, format="xyb", dxfattribs={"layer": layer})
        p.close(True)


def rounded_rect(x0, y0, w, h, r):
    """Counter-clockwise rectangle with corner radius r, as (x, y, bulge) vertices."""
    b = bulge_for(90)
    return [
        (x0 + r, y0, 0), (x0 + w - r, y0, b), (x0 + w, y0 + r, 0), (x0 + w, y0 + h - r, b),
        (x0 + w - r, y0 + h, 0), (x0 + r, y0 + h, b), (x0, y0 + h - r, 0), (x0, y0 + r, b),
    ]


def slot(cx, cy, length, width):
    """Obround slot along X centred on (cx, cy)."""
    r = width / 2.0
    half = length / 2.0 - r
    return [(cx - half, cy - r, 0), (cx + half, cy - r, 1), (cx + half, cy + r, 0),
            (cx - half, cy + r, 1)]


def lines(layout, points, layer):
    for a, b in zip(points, points[1:] + points[:1]):
        layout.add_line(a, b, dxfattribs={"layer": layer})


# --- the parts: each draws into a layout (modelspace or block) -------------------------------

def flange_d200(lay, lw):
    lay.add_circle((0, 0), 100, dxfattribs={"layer": OUTER})
    lay.add_circle((0, 0), 40, dxfattribs={"layer": HOLE})
    for k in range(6):
        a = math.radians(60 * k + 30)
        lay.add_circle((75 * math.cos(a), 75 * math.sin(a)), 9, dxfattribs={"layer": HOLE})


def flange_square_160(lay, lw):
    add_poly(lay, rounded_rect(0, 0, 160, 160, 15), OUTER, lw)
    for x, y in ((25, 25), (135, 25), (135, 135), (25, 135)):
        lay.add_circle((x, y), 8, dxfattribs={"layer": HOLE})
    lay.add_circle((80, 80), 30, dxfattribs={"layer": HOLE})


def ring_d300(lay, lw):
    lay.add_circle((150, 150), 150, dxfattribs={"layer": OUTER})
    lay.add_circle((150, 150), 110, dxfattribs={"layer": HOLE})


def l_bracket(lay, lw):
    lines(lay, [(0, 0), (200, 0), (200, 40), (40, 40), (40, 120), (0, 120)], OUTER)
    lay.add_circle((160, 20), 7, dxfattribs={"layer": HOLE})
    lay.add_circle((20, 90), 7, dxfattribs={"layer": HOLE})


def u_bracket(lay, lw):
    add_poly(lay, [(0, 0, 0), (240, 0, 0), (240, 150, 0), (200, 150, 0), (200, 40, 0),
                   (40, 40, 0), (40, 150, 0), (0, 150, 0)], OUTER, lw)
    add_poly(lay, slot(120, 20, 80, 16), HOLE, lw)


def gusset_arc(lay, lw):
    # Two legs and a concave arc from (0, 200) to (200, 0) about (200, 200).
    lay.add_line((0, 0), (200, 0), dxfattribs={"layer": OUTER})
    lay.add_line((0, 0), (0, 200), dxfattribs={"layer": OUTER})
    lay.add_arc((200, 200), 200, 180, 270, dxfattribs={"layer": OUTER})
    lay.add_circle((35, 35), 10, dxfattribs={"layer": HOLE})


def gusset_rounded(lay, lw):
    b = bulge_for(135)
    add_poly(lay, [(0, 0, 0), (180, 0, 0), (180, 20, b), (20, 180, 0), (0, 180, 0)], OUTER, lw)
    lay.add_circle((40, 40), 12, dxfattribs={"layer": HOLE})


def marked_plate(lay, lw):
    lines(lay, [(0, 0), (300, 0), (300, 200), (0, 200)], OUTER)
    lay.add_line((100, 0), (100, 200), dxfattribs={"layer": MARK})
    lay.add_line((200, 0), (200, 200), dxfattribs={"layer": MARK})
    lay.add_circle((150, 100), 5, dxfattribs={"layer": MARK})


def hex_plate(lay, lw):
    r = 100
    pts = [(r * math.cos(math.radians(60 * k)), r * math.sin(math.radians(60 * k)), 0)
           for k in range(6)]
    add_poly(lay, pts, OUTER, lw)
    lay.add_circle((0, 0), 40, dxfattribs={"layer": HOLE})


def rib_slotted(lay, lw):
    lines(lay, [(0, 0), (400, 0), (340, 120), (60, 120)], OUTER)
    add_poly(lay, slot(200, 60, 160, 30), HOLE, lw)


def oversize_plate(lay, lw):
    # Larger than the default 10000 x 3000 plate.
    add_poly(lay, [(0, 0, 0), (12000, 0, 0), (12000, 3500, 0), (0, 3500, 0)], OUTER, lw)
    for x in (1000, 6000, 11000):
        lay.add_circle((x, 1750), 150, dxfattribs={"layer": HOLE})


PARTS = [
    # name, drawer, DXF version
    ("flange_d200", flange_d200, "R12"),
    ("flange_square_160", flange_square_160, "R2000"),
    ("ring_d300", ring_d300, "R12"),
    ("l_bracket", l_bracket, "R12"),
    ("u_bracket", u_bracket, "R2000"),
    ("gusset_arc", gusset_arc, "R12"),
    ("gusset_rounded", gusset_rounded, "R2000"),
    ("marked_plate", marked_plate, "R12"),
    ("hex_plate", hex_plate, "R12"),
    ("rib_slotted", rib_slotted, "R12"),
    ("oversize_plate", oversize_plate, "R12"),
]


def new_doc(version):
    doc = ezdxf.new(version, units=4)  # the coordinates are millimetres
    for name, colour in ((OUTER, 1), (HOLE, 2), (MARK, 6)):
        doc.layers.add(name, color=colour)
    return doc


def write_part(name, drawer, version):
    doc = new_doc(version)
    drawer(doc.modelspace(), version != "R12")
    doc.saveas(os.path.join(HERE, name + ".dxf"))


def write_small_tab():
    # Minimal R12 file (ENTITIES only) with unpadded group codes, as some CAM programs write.
    with r12writer(os.path.join(HERE, "small_tab.dxf")) as w:
        for a, b in (((0, 0), (12, 0)), ((12, 0), (12, 6)), ((12, 6), (0, 6)), ((0, 6), (0, 0))):
            w.add_line(a, b, layer=OUTER)


# --- the nest drawing -----------------------------------------------------------------------

NEST_PLATE = (2000.0, 1000.0)
# block, x, y, X scale, Y scale, rotation: placed parts of the sample layout.
NEST_INSERTS = [
    ("flange_d200", 130, 130, 1, 1, 0),
    ("flange_d200", 360, 130, 1, 1, 0),
    ("ring_d300", 500, 20, 1, 1, 0),
    ("l_bracket", 850, 20, 1, 1, 0),
    ("l_bracket", 1270, 160, -1, 1, 0),
    ("u_bracket", 1480, 300, 1, 1, 90),
    ("gusset_arc", 1520, 20, 1, 1, 0),
    ("marked_plate", 20, 500, 1, 1, 0),
    ("hex_plate", 470, 600, 1, 1, 30),
    ("rib_slotted", 700, 450, 1, 1, 0),
    ("rib_slotted", 1100, 720, 1, -1, 180),
]
NEST_FLAGS = [(30, 130), (900, 20)]


def write_nest():
    os.makedirs(os.path.join(HERE, "nest"), exist_ok=True)
    doc = ezdxf.new("R12")
    doc.header["$LIMMIN"] = (0, 0)
    doc.header["$LIMMAX"] = NEST_PLATE
    for name, colour in (("1", 1), ("2", 2), ("3", 3), ("4", 4), ("5", 5), ("6", 6), ("8", 8)):
        doc.layers.add(name, color=colour)
    drawers = {name: drawer for name, drawer, _ in PARTS}
    used = sorted({i[0] for i in NEST_INSERTS})
    for name in used:
        drawers[name](doc.blocks.new(name=name), False)
    # The cut-in flag block: a filled ring of diameter 3 at the origin.
    start = doc.blocks.new(name="START")
    ring = start.add_polyline2d([(-1.5, 0, 1), (1.5, 0, 1)], format="xyb",
                                dxfattribs={"layer": "0", "default_start_width": 1,
                                            "default_end_width": 1})
    ring.close(True)
    msp = doc.modelspace()
    lx, ly = NEST_PLATE
    for a, b in (((0, 0), (lx, 0)), ((0, 0), (0, ly)), ((lx, ly), (0, ly)), ((lx, ly), (lx, 0))):
        msp.add_line(a, b, dxfattribs={"layer": "0"})
    for name, x, y, sx, sy, rot in NEST_INSERTS:
        msp.add_blockref(name, (x, y), dxfattribs={"layer": "1", "xscale": sx, "yscale": sy,
                                                   "zscale": abs(sx), "rotation": rot})
    for x, y in NEST_FLAGS:
        msp.add_blockref("START", (x, y), dxfattribs={"layer": "1"})
    doc.saveas(os.path.join(HERE, "nest", "sample_nest.dxf"))


def main():
    for name, drawer, version in PARTS:
        write_part(name, drawer, version)
    write_small_tab()
    write_nest()


if __name__ == "__main__":
    main()
