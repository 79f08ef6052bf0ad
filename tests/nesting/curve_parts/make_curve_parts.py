#!/usr/bin/python3
"""Writes the curve part drawings of the nesting tests with ezdxf (run from this folder).

Each is a closed part whose outline or hole is drawn with SPLINE, ELLIPSE, inches or an
unequally scaled INSERT, as mechanical CAD programs export them.
"""
import math

import ezdxf


def new(units=4):
    doc = ezdxf.new("R2000", units=units)
    return doc, doc.modelspace()


def spline_control():
    doc, msp = new()
    msp.add_line((0, 0), (120, 0))
    msp.add_line((120, 0), (120, 40))
    # A clamped cubic by control points from (120, 40) back to (0, 40), bulging up.
    msp.add_open_spline([(120, 40), (90, 80), (60, 20), (30, 90), (0, 40)], degree=3)
    msp.add_line((0, 40), (0, 0))
    msp.add_circle((60, 20), 8)
    doc.saveas("spline_control.dxf")


def spline_fit():
    doc, msp = new()
    msp.add_line((0, 0), (150, 0))
    msp.add_line((150, 0), (150, 30))
    # Only fit points (the curve passes through them), as many CAD programs write.
    msp.add_spline([(150, 30), (120, 55), (75, 40), (30, 60), (0, 30)])
    msp.add_line((0, 30), (0, 0))
    doc.saveas("spline_fit.dxf")


def spline_rational():
    doc, msp = new()
    # A quarter disc of radius 50: its arc as a rational quadratic (exact circle).
    w = math.sqrt(2) / 2
    msp.add_line((0, 0), (50, 0))
    msp.add_rational_spline([(50, 0), (50, 50), (0, 50)], [1, w, 1], degree=2)
    msp.add_line((0, 50), (0, 0))
    doc.saveas("spline_rational.dxf")


def ellipse_slot():
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (120, 0), (120, 60), (0, 60)], close=True)
    # A slot: two half ellipses (semi-axes 10 along Y, 5 along X) joined by lines.
    msp.add_ellipse((30, 30), major_axis=(0, 10), ratio=0.5, start_param=0, end_param=math.pi)
    msp.add_ellipse((90, 30), major_axis=(0, 10), ratio=0.5, start_param=math.pi,
                    end_param=2 * math.pi)
    msp.add_line((30, 40), (90, 40))
    msp.add_line((30, 20), (90, 20))
    # A full elliptical hole.
    msp.add_ellipse((100, 50), major_axis=(8, 0), ratio=0.5)
    doc.saveas("ellipse_slot.dxf")


def inch_plate():
    doc, msp = new(units=1)
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 2), (0, 2)], close=True)
    msp.add_circle((1, 1), 0.25)
    doc.saveas("inch_plate.dxf")


def insert_scaled_2_1():
    doc, msp = new()
    block = doc.blocks.new("DISC")
    block.add_circle((0, 0), 20)
    block.add_arc((0, 0), 5, 0, 180)
    block.add_line((-5, 0), (5, 0))
    msp.add_blockref("DISC", (50, 30), dxfattribs={"xscale": 2, "yscale": 1})
    doc.saveas("insert_scaled_2_1.dxf")


for make in (spline_control, spline_fit, spline_rational, ellipse_slot, inch_plate,
             insert_scaled_2_1):
    make()
