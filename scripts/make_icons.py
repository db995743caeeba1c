#!/usr/bin/env python3
"""Draws the program's window icons and writes them as .ico files.

Each icon holds a 32x32 and a 16x16 image, 32-bit BGRA with an AND mask. The
drawings are made of a few filled polygons and stroked lines, rendered with
supersampling so that slanted edges are smoothed. Coordinates are pixels of the
image being drawn; each drawing has its own 16x16 variant whose one-pixel lines
lie on pixel centres (k + 0.5), since a scaled-down 32x32 drawing only blurs.

Usage: make_icons.py [output directory]   (default: src/resources)
"""

import math
import os
import struct
import sys

SUPERSAMPLE = 6  # samples per pixel along each axis

# Colours (r, g, b, a).
INK = (28, 40, 92, 255)
PAPER = (255, 255, 255, 255)
PAPER_SHADE = (206, 212, 224, 255)
TEXT_LINE = (96, 120, 168, 255)
ENVELOPE = (250, 244, 222, 255)
ENVELOPE_SHADE = (226, 214, 176, 255)
ENVELOPE_EDGE = (110, 84, 40, 255)
ENVELOPE_INSIDE = (196, 170, 112, 255)
STAMP = (200, 48, 48, 255)
PENCIL = (246, 196, 36, 255)
PENCIL_EDGE = (120, 84, 8, 255)
WOOD = (236, 200, 150, 255)
LEAD = (40, 40, 40, 255)
FERRULE = (170, 176, 186, 255)
ERASER = (232, 120, 140, 255)
WIRE = (84, 96, 116, 255)
WIRE_LIGHT = (176, 188, 206, 255)


class Shape:
    """A region of the image with a colour; bbox lets the renderer skip it."""

    def __init__(self, colour, bbox):
        self.colour = colour
        self.bbox = bbox

    def contains(self, x, y):
        raise NotImplementedError


class Polygon(Shape):
    def __init__(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        super().__init__(colour, (min(xs), min(ys), max(xs), max(ys)))
        self.points = points

    def contains(self, x, y):
        inside = False
        pts = self.points
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return inside


class Stroke(Shape):
    """A polyline of the given width, with round joins and caps."""

    def __init__(self, points, width, colour, closed=False):
        if closed:
            points = list(points) + [points[0]]
        self.segments = list(zip(points, points[1:])) or [(points[0], points[0])]
        self.radius = width / 2.0
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        r = self.radius
        super().__init__(colour, (min(xs) - r, min(ys) - r, max(xs) + r, max(ys) + r))

    def contains(self, x, y):
        r2 = self.radius * self.radius
        for (ax, ay), (bx, by) in self.segments:
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            if px * px + py * py <= r2:
                return True
        return False


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def arc(cx, cy, r, start_deg, end_deg, steps=12):
    """Points on a circle; angles in degrees, 0 = right, 90 = down (y grows down)."""
    return [(cx + r * math.cos(math.radians(start_deg + (end_deg - start_deg) * i / steps)),
             cy + r * math.sin(math.radians(start_deg + (end_deg - start_deg) * i / steps)))
            for i in range(steps + 1)]


def outlined(points, fill, edge, px):
    return [Polygon(points, fill), Stroke(points, px, edge, closed=True)]


def page(x0, y0, x1, y1, fold, lines, px):
    """A sheet of paper with a folded top-right corner and lines of text."""
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    shapes = outlined(outline, PAPER, INK, px)
    corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
    shapes += outlined(corner, PAPER_SHADE, INK, px)
    for lx0, ly, lx1 in lines:
        shapes.append(Stroke([(lx0, ly), (lx1, ly)], px, TEXT_LINE))
    return shapes


def pencil(tip, end, width, px):
    """A pencil lying from its eraser end to its writing tip."""
    (tx, ty), (ex, ey) = tip, end
    length = math.hypot(tx - ex, ty - ey)
    ux, uy = (tx - ex) / length, (ty - ey) / length  # towards the tip
    nx, ny = -uy * width / 2, ux * width / 2           # half width across

    def band(a, b):  # quadrilateral between distances a and b from the end
        return [(ex + ux * a + nx, ey + uy * a + ny), (ex + ux * b + nx, ey + uy * b + ny),
                (ex + ux * b - nx, ey + uy * b - ny), (ex + ux * a - nx, ey + uy * a - ny)]

    cone = length - width * 1.6
    shapes = []
    shapes += outlined(band(0, width * 0.8), ERASER, PENCIL_EDGE, px)
    shapes += outlined(band(width * 0.8, width * 1.4), FERRULE, PENCIL_EDGE, px)
    shapes += outlined(band(width * 1.4, cone), PENCIL, PENCIL_EDGE, px)
    wood = [(ex + ux * cone + nx, ey + uy * cone + ny), (tx, ty), (ex + ux * cone - nx, ey + uy * cone - ny)]
    shapes += outlined(wood, WOOD, PENCIL_EDGE, px)
    lead_start = length - width * 0.6
    lead = [(ex + ux * lead_start + nx * 0.38, ey + uy * lead_start + ny * 0.38), (tx, ty),
            (ex + ux * lead_start - nx * 0.38, ey + uy * lead_start - ny * 0.38)]
    shapes.append(Polygon(lead, LEAD))
    # the pencil's middle facet line
    shapes.append(Stroke([(ex + ux * width * 1.4, ey + uy * width * 1.4),
                          (ex + ux * cone, ey + uy * cone)], px * 0.6, PENCIL_EDGE))
    return shapes


def main_icon(size):
    """A closed envelope with a stamp."""
    if size >= 32:
        x0, y0, x1, y1, flap, fold, stamp = 1.5, 7.5, 30.5, 25.5, 19, 16.5, (23, 9.3, 28.5, 14.3)
    else:
        x0, y0, x1, y1, flap, fold, stamp = 0.5, 3.5, 15.5, 12.5, 9, 8.5, (11.5, 4.5, 14.5, 6.5)
    mid = (x0 + x1) / 2
    shapes = outlined(rect(x0, y0, x1, y1), ENVELOPE, ENVELOPE_EDGE, 1)
    # the lower folds, meeting under the flap
    shapes.append(Polygon([(x0, y1), (mid, fold), (x1, y1)], ENVELOPE_SHADE))
    shapes.append(Stroke([(x0, y1), (mid - (y1 - fold) * 0.4, fold + (y1 - fold) * 0.25)], 1, ENVELOPE_EDGE))
    shapes.append(Stroke([(x1, y1), (mid + (y1 - fold) * 0.4, fold + (y1 - fold) * 0.25)], 1, ENVELOPE_EDGE))
    shapes += outlined([(x0, y0), (mid, flap), (x1, y0)], ENVELOPE, ENVELOPE_EDGE, 1)
    shapes += outlined(rect(*stamp), STAMP, INK, 1)
    shapes.append(Stroke(rect(x0, y0, x1, y1), 1, ENVELOPE_EDGE, closed=True))
    return shapes


def view_icon(size):
    """An opened envelope with the letter pulled half out of it."""
    if size >= 32:
        x0, top, x1, y1, peak, pocket = 1.5, 14, 30.5, 29.5, 3.5, 22.5
        sheet = (7.5, 2.5, 24.5, 24, 4)
        lines = [(10.5, y + 0.5, 21.5) for y in (7, 10, 13, 16)]
    else:
        x0, top, x1, y1, peak, pocket = 0.5, 7.5, 15.5, 14.5, 1.5, 11.5
        sheet = (3.5, 0.5, 12.5, 12, 2)
        lines = [(5.5, y, 9.5) for y in (3.5, 5.5, 7.5)]
    mid = (x0 + x1) / 2
    shapes = outlined([(x0, top), (mid, peak), (x1, top)], ENVELOPE_INSIDE, ENVELOPE_EDGE, 1)
    shapes += page(*sheet, lines, 1)
    shapes += outlined([(x0, top), (mid, pocket), (x1, top), (x1, y1), (x0, y1)], ENVELOPE, ENVELOPE_EDGE, 1)
    # the lower folds, running from the bottom corners most of the way to the pocket's point
    for corner in (x0, x1):
        shapes.append(Stroke([(corner, y1), (corner + (mid - corner) * 0.85, y1 + (pocket + 1.5 - y1) * 0.85)],
                             1, ENVELOPE_EDGE))
    return shapes


def create_icon(size):
    """A letter being written with a pencil."""
    if size >= 32:
        shapes = page(3.5, 1.5, 22.5, 30.5, 5,
                      [(6.5, y + 0.5, 18.5) for y in (7, 10, 13, 16, 19)] + [(6.5, 22.5, 11.5)], 1)
        shapes += pencil((12.5, 27.5), (30, 7), 5.2, 1)
    else:
        shapes = page(1.5, 0.5, 11.5, 15.5, 3, [(3.5, y, 8.5) for y in (3.5, 5.5, 7.5, 9.5)], 1)
        shapes += pencil((5.5, 14.5), (15.3, 3), 3.4, 1)
    return shapes


def attach_icon(size):
    """A page held by a paper clip."""
    if size >= 32:
        shapes = page(3.5, 5.5, 23.5, 30.5, 5, [(6.5, y + 0.5, 15.5) for y in (10, 13, 16, 19, 22, 25)], 1)
        # a wire with three runs and two bends, its inner end in the middle
        path = ([(15.5, 23), (15.5, 6.5)] + arc(20.5, 6.5, 5, 180, 360)[1:]
                + [(25.5, 24)] + arc(23, 24, 2.5, 0, 180)[1:] + [(20.5, 10)])
        shapes.append(Stroke(path, 2.2, WIRE))
        shapes.append(Stroke(path, 0.7, WIRE_LIGHT))
    else:
        shapes = page(1.5, 2.5, 11.5, 15.5, 3, [(3.5, y, 6.5) for y in (5.5, 7.5, 9.5, 11.5, 13.5)], 1)
        path = ([(8.5, 12.5), (8.5, 3.5)] + arc(11, 3.5, 2.5, 180, 360)[1:]
                + [(13.5, 12.5)] + arc(12, 12.5, 1.5, 0, 180)[1:] + [(10.5, 6)])
        shapes.append(Stroke(path, 1, WIRE))
    return shapes


def render(shapes, size):
    """RGBA rows, top row first, for the shapes painted in order."""
    k = SUPERSAMPLE
    offsets = [(i + 0.5) / k for i in range(k)]
    rows = []
    for py in range(size):
        row = []
        for px_ in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            cell = [s for s in shapes
                    if s.bbox[0] <= px_ + 1 and s.bbox[2] >= px_
                    and s.bbox[1] <= py + 1 and s.bbox[3] >= py]
            for oy in offsets:
                gy = py + oy
                for ox in offsets:
                    gx = px_ + ox
                    r = g = b = a = 0.0
                    for s in cell:
                        if s.contains(gx, gy):
                            sa = s.colour[3] / 255.0
                            r = s.colour[0] * sa + r * (1 - sa)
                            g = s.colour[1] * sa + g * (1 - sa)
                            b = s.colour[2] * sa + b * (1 - sa)
                            a = sa + a * (1 - sa)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = k * k
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(min(255.0, acc[c] / n / alpha))) for c in range(3))
                           + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def icon_image(rows):
    """One BMP-in-ICO image: BITMAPINFOHEADER, BGRA bottom-up, AND mask bottom-up."""
    size = len(rows)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a < 128:  # transparent where drawn without alpha
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, images):
    """images: list of (size, image bytes)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


ICONS = {
    "zrwin.ico": main_icon,
    "zrwinview.ico": view_icon,
    "zrwincreate.ico": create_icon,
    "zrwinattach.ico": attach_icon,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "resources")
    for name, draw in ICONS.items():
        images = [(size, icon_image(render(draw(size), size))) for size in (32, 16)]
        path = os.path.join(out_dir, name)
        write_ico(path, images)
        print(path)


if __name__ == "__main__":
    main()
