#!/usr/bin/python3
"""Writes the items of an ESICUP strip-packing instance as part drawings for tarvin-nest.

usage: esicup_to_dxf.py INSTANCE.json OUTDIR [STRIP_WIDTH_MM]

Scales the instance so that its strip is STRIP_WIDTH_MM wide (default 2000) and writes one
drawing per item (OUTDIR/item_<id>.dxf, closed outline of LINEs). Prints one line per item:
"<path>:<demand>", then a last line "orientations <a>,<b>,..." with the allowed angles.
"""
import json
import os
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        data = json.load(f)
    width = float(argv[3]) if len(argv) > 3 else 2000.0
    scale = width / float(data["strip_height"])
    os.makedirs(argv[2], exist_ok=True)
    orientations = None
    for item in data["items"]:
        shape = item["shape"]
        loops = [shape["data"]] if shape["type"] == "simple_polygon" else \
            [shape["data"]["outer"]] + list(shape["data"].get("inner", []))
        path = os.path.join(argv[2], f"item_{item['id']}.dxf")
        with open(path, "w", encoding="ascii") as out:
            out.write("  0\nSECTION\n  2\nENTITIES\n")
            for loop in loops:
                pts = [(x * scale, y * scale) for x, y in loop]
                if pts[0] == pts[-1]:
                    pts.pop()
                for i, (x1, y1) in enumerate(pts):
                    x2, y2 = pts[(i + 1) % len(pts)]
                    out.write(f"  0\nLINE\n  8\n1\n 10\n{x1!r}\n 20\n{y1!r}\n 30\n0\n"
                              f" 11\n{x2!r}\n 21\n{y2!r}\n 31\n0\n")
            out.write("  0\nENDSEC\n  0\nEOF\n")
        print(f"{path}:{item['demand']}")
        orientations = item["allowed_orientations"]
    print("orientations " + ",".join(f"{a:g}" for a in orientations))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
