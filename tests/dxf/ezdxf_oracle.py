#!/usr/bin/python3
"""Independent DXF oracle for the DXF tests, built on ezdxf.

  ezdxf_oracle.py make CASE OUT.dxf      writes a test drawing
  ezdxf_oracle.py compare DXF OURS.txt   compares our entity dump with ezdxf's reading of DXF
  ezdxf_oracle.py check DXF OURS.txt     as compare, and the file must pass ezdxf's audit

An entity dump has one entity a line:
  LINE x1 y1 x2 y2 | ARC cx cy r mx my ax ay bx by | CIRCLE cx cy r | TEXT x y h hex | POINT x y
(arc end points a, b in sorted order, m the arc's midpoint; hex = UTF-8 bytes of the string).
Exit status 0 when the entities match.
"""
import math
import sys

import ezdxf
from ezdxf.math import Vec3

TOL = 1e-6
CN = "\u4e2d\u6587\u96f6\u4ef6"  # Chinese text


def make(case, out):
    if case == "r12":
        doc = ezdxf.new("R12")
        doc.encoding = "cp936"  # Chinese Windows drawings are GBK
    elif case == "r2000":
        doc = ezdxf.new("R2000", units=4)  # millimetres, as the coordinates are meant
    elif case == "r2018":
        doc = ezdxf.new("R2018", units=4)
    else:
        raise SystemExit("unknown case " + case)
    doc.layers.add("1")
    doc.layers.add("caxa3")
    doc.layers.add("Frozen").freeze()
    doc.layers.add("Off").off()
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5), dxfattribs={"layer": "1"})
    msp.add_line((1, 1), (2, 9), dxfattribs={"layer": "Frozen"})
    msp.add_circle((3, 4), 2.5, dxfattribs={"layer": "Off"})
    msp.add_circle((30, 40), 2.5, dxfattribs={"layer": "caxa3"})
    msp.add_arc((5, 5), 3, 20, 250)
    msp.add_arc((5, 5), 3, 300, 30)
    msp.add_point((7, 8))
    msp.add_text("Part A", dxfattribs={"height": 2.5, "rotation": 30}).set_placement((4, 6))
    msp.add_text(CN if case != "r2000" else "Part B", dxfattribs={"height": 3, "layer": "1"}).set_placement((-4, 6))

    inner = doc.blocks.new("Inner", base_point=(1, 1))
    inner.add_line((1, 1), (6, 1))
    inner.add_arc((3, 3), 2, 0, 90)
    inner.add_circle((4, 4), 1, dxfattribs={"layer": "Frozen"})
    outer = doc.blocks.new("Outer", base_point=(0, 0))
    outer.add_line((0, 0), (0, 8))
    outer.add_blockref("Inner", (10, 0), dxfattribs={"rotation": 90})
    outer.add_blockref("Inner", (20, 0), dxfattribs={"xscale": -1, "yscale": 1})
    if case == "r12":
        outer.add_polyline2d([(0, 0, 0, 0, 0.5), (5, 0, 0, 0, 0), (5, 5, 0, 0, -1), (0, 5)],
                             format="xyseb", close=True)
    else:
        outer.add_lwpolyline([(0, 0, 0.5), (5, 0, 0), (5, 5, -1), (0, 5, 0)], format="xyb",
                             close=True)
    msp.add_blockref("Outer", (100, 50), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    msp.add_blockref("Outer", (200, 50), dxfattribs={"extrusion": (0, 0, -1), "rotation": 15})
    msp.add_blockref("Inner", (300, 0), dxfattribs={"layer": "Frozen"})
    msp.add_arc((-20, -20), 4, 10, 120, dxfattribs={"extrusion": (0, 0, -1)})
    if case == "r12":
        msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "caxa3"})
        msp.add_polyline2d([(50, 0, 0, 0, 1), (60, 0, 0, 0, 0), (60, 10, 0, 0, 0.3)],
                           format="xyseb", close=True)
    else:
        msp.add_lwpolyline([(0, 0, 0), (10, 0, 0), (10, 10, 0)], format="xyb",
                           dxfattribs={"layer": "caxa3"})
        msp.add_lwpolyline([(50, 0, 1), (60, 0, 0), (60, 10, 0.3)], format="xyb", close=True)
        msp.add_mtext("not read", dxfattribs={"insert": (0, 0)})  # an entity kind passed over
        msp.add_lwpolyline([(0, 0, 0), (1, 0, 0)], format="xyb",
                           dxfattribs={"extrusion": (0, 0, -1), "elevation": 0})
    doc.saveas(out)


def hidden_layers(doc):
    return {layer.dxf.name for layer in doc.layers if layer.is_frozen() or layer.is_off()}


def flatten(entity, hidden, out):
    if entity.dxf.get("layer", "0") in hidden:
        return
    kind = entity.dxftype()
    if kind == "INSERT":
        for sub in entity.virtual_entities():
            flatten(sub, hidden, out)
    elif kind in ("LWPOLYLINE", "POLYLINE"):
        for sub in entity.virtual_entities():
            flatten(sub, hidden, out)
    elif kind == "LINE":
        s, e = entity.dxf.start, entity.dxf.end
        if abs(s.x - e.x) > 1e-11 or abs(s.y - e.y) > 1e-11:
            out.append(("LINE", [s.x, s.y, e.x, e.y], ""))
    elif kind == "ARC":
        ocs = entity.ocs()
        c = ocs.to_wcs(entity.dxf.center)
        r = entity.dxf.radius
        a0, a1 = entity.dxf.start_angle, entity.dxf.end_angle
        sweep = (a1 - a0) % 360
        mid = a0 + sweep / 2
        m = ocs.to_wcs(entity.dxf.center + Vec3.from_deg_angle(mid, r))
        a = ocs.to_wcs(entity.dxf.center + Vec3.from_deg_angle(a0, r))
        b = ocs.to_wcs(entity.dxf.center + Vec3.from_deg_angle(a1, r))
        out.append(("ARC", [c.x, c.y, r, m.x, m.y] + sorted_pair(a, b), ""))
    elif kind == "CIRCLE":
        c = entity.ocs().to_wcs(entity.dxf.center)
        out.append(("CIRCLE", [c.x, c.y, entity.dxf.radius], ""))
    elif kind == "TEXT":
        p = entity.ocs().to_wcs(entity.dxf.insert)
        out.append(("TEXT", [p.x, p.y, entity.dxf.height], entity.dxf.text.encode("utf-8").hex()))
    elif kind == "POINT":
        p = entity.dxf.location
        out.append(("POINT", [p.x, p.y], ""))


def sorted_pair(a, b):
    pa, pb = [a.x, a.y], [b.x, b.y]
    key = lambda p: (round(p[0], 5), round(p[1], 5))
    return pa + pb if key(pa) <= key(pb) else pb + pa


def parse(path):
    out = []
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            kind = fields[0]
            text = fields[4] if kind == "TEXT" and len(fields) > 4 else ""
            nums = [float(v) for v in fields[1:4 if kind == "TEXT" else None]]
            out.append((kind, nums, text))
    return out


def same(a, b):
    if a[0] != b[0] or a[2] != b[2] or len(a[1]) != len(b[1]):
        return False
    return all(abs(x - y) <= TOL * max(1.0, abs(x), abs(y)) for x, y in zip(a[1], b[1]))


def compare(theirs, ours):
    left = list(ours)
    missing = []
    for entity in theirs:
        match = next((i for i, o in enumerate(left) if same(entity, o)), None)
        if match is None:
            missing.append(entity)
        else:
            left.pop(match)
    for entity in missing:
        print("only in ezdxf:", entity)
    for entity in left:
        print("only in ours: ", entity)
    print(len(theirs), "entities from ezdxf,", len(ours), "from ours")
    return not missing and not left


def read(path):
    doc = ezdxf.readfile(path)
    if doc.dxfversion <= "AC1009" and doc.header.get("$DWGCODEPAGE", "ANSI_1252") == "ANSI_1252":
        doc = ezdxf.readfile(path, encoding="gbk")  # our own drawings are written in GBK
    return doc


def main(argv):
    if argv[1] == "make":
        make(argv[2], argv[3])
        return 0
    doc = read(argv[2])
    if argv[1] == "check":
        auditor = doc.audit()
        for error in auditor.errors:
            print("audit error:", error.message)
        if auditor.has_errors:
            return 1
    hidden = hidden_layers(doc)
    theirs = []
    for entity in doc.modelspace():
        flatten(entity, hidden, theirs)
    return 0 if compare(theirs, parse(argv[3])) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
