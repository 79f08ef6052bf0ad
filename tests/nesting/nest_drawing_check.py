#!/usr/bin/python3
"""Independent check of a nest drawing written by Tarvin, with ezdxf.

usage: nest_drawing_check.py DRAWING EXPECTATIONS

EXPECTATIONS is a text file:
    PLATE <length> <width>
    BLOCKS <count>
    INSERT <block name in hex of its file bytes> <minx> <miny> <maxx> <maxy>   (one per INSERT,
        in file order; "-" for the four numbers skips the box comparison)
Checks: ezdxf reads the file and its auditor finds no error; one block per part; the plate as
four LINEs on layer "0"; one INSERT per placed part, in order, with the expected block; and the
bounding box of what ezdxf draws for each INSERT (its virtual entities) equals the expected box.
Prints "OK" and exits 0, or prints the problems and exits 1.
"""
import math
import sys

import ezdxf
from ezdxf.math import Vec3

TOL = 1e-6


def arc_points(e, start, end):
    """WCS extreme points of an arc/circle from start to end angle (degrees, OCS, ccw)."""
    ocs = e.ocs()
    c = Vec3(e.dxf.center)
    r = e.dxf.radius
    angles = [start, end]
    sweep = (end - start) % 360.0
    if sweep == 0 and end != start:
        sweep = 360.0
    for k in range(0, 8):
        a = 90.0 * k
        if (a - start) % 360.0 <= sweep:
            angles.append(a)
    pts = []
    for a in angles:
        t = math.radians(a)
        pts.append(ocs.to_wcs(c + Vec3(r * math.cos(t), r * math.sin(t), 0)))
    return pts


def entity_points(e):
    t = e.dxftype()
    if t == "LINE":
        return [Vec3(e.dxf.start), Vec3(e.dxf.end)]
    if t == "CIRCLE":
        return arc_points(e, 0.0, 360.0)
    if t == "ARC":
        return arc_points(e, e.dxf.start_angle, e.dxf.end_angle)
    if t in ("POLYLINE", "LWPOLYLINE", "INSERT"):
        pts = []
        for sub in e.virtual_entities():
            pts.extend(entity_points(sub))
        return pts
    return []  # texts, points and the like take no part in the outline box


def main():
    drawing, expectations = sys.argv[1], sys.argv[2]
    problems = []
    doc = ezdxf.readfile(drawing)
    auditor = doc.audit()
    for err in auditor.errors:
        problems.append("auditor error: %s" % err.message)

    plate = None
    blocks = None
    inserts = []
    with open(expectations, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "PLATE":
                plate = (float(fields[1]), float(fields[2]))
            elif fields[0] == "BLOCKS":
                blocks = int(fields[1])
            elif fields[0] == "INSERT":
                box = None if fields[2] == "-" else tuple(float(v) for v in fields[2:6])
                inserts.append((bytes.fromhex(fields[1]), box))

    defined = [b for b in doc.blocks if not b.name.startswith("*")]
    if blocks is not None and len(defined) != blocks:
        problems.append("blocks: %d, expected %d" % (len(defined), blocks))

    msp = doc.modelspace()
    lines = [e for e in msp if e.dxftype() == "LINE"]
    if plate is not None:
        lx, ly = plate
        want = sorted([((0, 0), (lx, 0)), ((0, 0), (0, ly)), ((lx, ly), (0, ly)),
                       ((lx, ly), (lx, 0))])
        got = sorted([((l.dxf.start.x, l.dxf.start.y), (l.dxf.end.x, l.dxf.end.y)) for l in lines])
        if len(got) != 4 or any(l.dxf.layer != "0" for l in lines):
            problems.append("plate: %d lines %s" % (len(got), [l.dxf.layer for l in lines]))
        else:
            for g, w in zip(got, want):
                if any(abs(a - b) > TOL for p, q in zip(g, w) for a, b in zip(p, q)):
                    problems.append("plate line %s, expected %s" % (g, w))

    refs = [e for e in msp if e.dxftype() == "INSERT"]
    if len(refs) != len(inserts):
        problems.append("inserts: %d, expected %d" % (len(refs), len(inserts)))
    codepage = doc.encoding
    for i, (ref, (name, box)) in enumerate(zip(refs, inserts)):
        got_name = ref.dxf.name.encode(codepage, errors="surrogateescape")
        if got_name != name and ref.dxf.name.encode("gbk", errors="replace") != name:
            problems.append("insert %d: block %r, expected %r" % (i, ref.dxf.name, name))
        if box is None:
            continue
        pts = entity_points(ref)
        if not pts:
            problems.append("insert %d: ezdxf draws nothing" % i)
            continue
        got = (min(p.x for p in pts), min(p.y for p in pts), max(p.x for p in pts),
               max(p.y for p in pts))
        if any(abs(a - b) > TOL for a, b in zip(got, box)):
            problems.append("insert %d (%r): box %s, expected %s" % (i, ref.dxf.name, got, box))

    if problems:
        print("\n".join(problems))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
