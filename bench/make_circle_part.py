#!/usr/bin/python3
"""Writes a part drawing whose outline is one closed polyline of N vertices on a circle.

    /usr/bin/python3 bench/make_circle_part.py N RADIUS OUT.dxf

Used by bench/run_scale.sh for the long-outline jobs (the file is generated, not stored).
"""
import math
import sys

import ezdxf

n, radius, out = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
doc = ezdxf.new("R2000", units=4)  # millimetres
doc.layers.add("1")
points = [(radius * math.cos(2 * math.pi * k / n), radius * math.sin(2 * math.pi * k / n))
          for k in range(n)]
doc.modelspace().add_lwpolyline(points, close=True, dxfattribs={"layer": "1"})
doc.saveas(out)
