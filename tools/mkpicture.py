#!/usr/bin/env python3
"""Draws pictures from lists of shapes and writes them as PNG files.

Usage: mkpicture.py DESCRIPTION.json OUT.png     (DESCRIPTION "-" reads stdin)
       mkpicture.py --help

Also a module for tools/mksui.py: an IMAGE of a UI library texture that has
"shapes" is drawn by draw() (see mksui.py --help).

DESCRIPTION: {"width": W, "height": H, "background": COLOUR, "shapes": [SHAPE, ...]}
  The background is transparent unless given. Shapes are drawn in order, each
  over what is there (source-over), with edges smoothed over one pixel.

SHAPE, one of:
  {"rect": [x, y, w, h], "radius": r}      a rectangle, rounded by r (default 0)
  {"circle": [cx, cy, r]}
  {"polygon": [[x, y], ...]}               convex, in either direction
  {"group": [SHAPE, ...], "at": [dx, dy]}  shapes moved by (dx, dy)
and its paint:
  "color": COLOUR                          the fill (none when absent)
  "gradient": [COLOUR, COLOUR]             a fill from the shape's top to its bottom
  "stroke": width, "stroke_color": COLOUR  a band of that width inside the edge

COLOUR: "#RRGGBB", "#RRGGBBAA" or [R, G, B] / [R, G, B, A] (0 to 255).
Coordinates are pixels from the top-left corner; pixel centres lie at +0.5.
"""
import json
import math
import struct
import sys
import zlib


def colour(value):
    if isinstance(value, str):
        text = value.lstrip("#")
        if len(text) not in (6, 8):
            raise ValueError("colour %r: #RRGGBB or #RRGGBBAA" % value)
        parts = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    else:
        parts = [int(v) for v in value]
    if len(parts) == 3:
        parts.append(255)
    if len(parts) != 4 or any(not 0 <= v <= 255 for v in parts):
        raise ValueError("colour %r: three or four values of 0 to 255" % (value,))
    return parts


# ---------------------------------------------------------------- distances
# Signed distance from a point to a shape's edge: negative inside.

def rect_distance(shape):
    x, y, w, h = (float(v) for v in shape["rect"])
    r = min(float(shape.get("radius", 0)), w / 2, h / 2)
    cx, cy, hx, hy = x + w / 2, y + h / 2, w / 2 - r, h / 2 - r

    def distance(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return distance, (x, y, x + w, y + h)


def circle_distance(shape):
    cx, cy, r = (float(v) for v in shape["circle"])
    return (lambda px, py: math.hypot(px - cx, py - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def polygon_distance(shape):
    points = [(float(x), float(y)) for x, y in shape["polygon"]]
    if len(points) < 3:
        raise ValueError("a polygon needs three points")
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))
    sign = 1.0 if area > 0 else -1.0
    edges = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        length = math.hypot(bx - ax, by - ay)
        if length == 0:
            continue
        # The outward normal of the edge.
        nx, ny = sign * (by - ay) / length, -sign * (bx - ax) / length
        edges.append((nx, ny, nx * ax + ny * ay))

    def distance(px, py):
        return max(nx * px + ny * py - c for nx, ny, c in edges)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return distance, (min(xs), min(ys), max(xs), max(ys))


def outline(shape):
    for key, make in (("rect", rect_distance), ("circle", circle_distance), ("polygon", polygon_distance)):
        if key in shape:
            return make(shape)
    raise ValueError("a shape needs rect, circle, polygon or group: %r" % (shape,))


# ---------------------------------------------------------------- drawing

class Canvas:
    def __init__(self, width, height, background=None):
        if not (0 < width <= 4096 and 0 < height <= 4096):
            raise ValueError("picture size %dx%d: 1 to 4096 each" % (width, height))
        self.width, self.height = width, height
        fill = colour(background) if background is not None else [0, 0, 0, 0]
        # Straight (not premultiplied) RGBA floats, 0 to 1, four per pixel.
        self.pixels = [c / 255.0 for c in fill] * (width * height)

    def blend(self, x, y, rgba, coverage):
        a = rgba[3] / 255.0 * coverage
        if a <= 0:
            return
        d, at = self.pixels, (y * self.width + x) * 4
        below = d[at + 3] * (1 - a)
        out_a = a + below
        for i in range(3):
            d[at + i] = (rgba[i] / 255.0 * a + d[at + i] * below) / out_a
        d[at + 3] = out_a

    def draw(self, shape, dx=0.0, dy=0.0):
        if "group" in shape:
            at = shape.get("at", [0, 0])
            for inner in shape["group"]:
                self.draw(inner, dx + at[0], dy + at[1])
            return
        distance, (x0, y0, x1, y1) = outline(shape)
        fill = colour(shape["color"]) if "color" in shape else None
        gradient = [colour(c) for c in shape["gradient"]] if "gradient" in shape else None
        stroke = float(shape.get("stroke", 0))
        stroke_colour = colour(shape.get("stroke_color", "#000000"))
        span = max(y1 - y0, 1e-6)
        for y in range(max(0, int(math.floor(y0 + dy)) - 1), min(self.height, int(math.ceil(y1 + dy)) + 1)):
            py = y + 0.5 - dy
            row_fill = fill
            if gradient:
                t = min(max((py - y0) / span, 0.0), 1.0)
                row_fill = [a + (b - a) * t for a, b in zip(gradient[0], gradient[1])]
            for x in range(max(0, int(math.floor(x0 + dx)) - 1), min(self.width, int(math.ceil(x1 + dx)) + 1)):
                d = distance(x + 0.5 - dx, py)
                if d >= 0.5:
                    continue
                if row_fill:
                    self.blend(x, y, row_fill, min(0.5 - d, 1.0))
                if stroke > 0:
                    band = max(d, -d - stroke)
                    if band < 0.5:
                        self.blend(x, y, stroke_colour, min(0.5 - band, 1.0))

    def rgba_rows(self):
        """The picture as rows of RGBA bytes."""
        values = bytes(min(255, max(0, int(c * 255 + 0.5))) for c in self.pixels)
        stride = self.width * 4
        return [values[y * stride:(y + 1) * stride] for y in range(self.height)]


def draw(description):
    """The picture of a description, as rows of RGBA bytes."""
    canvas = Canvas(int(description["width"]), int(description["height"]), description.get("background"))
    for shape in description.get("shapes", []):
        canvas.draw(shape)
    return canvas.rgba_rows()


def png_from_rows(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + \
        chunk(b"IEND", b"")


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    text = sys.stdin.read() if argv[1] == "-" else open(argv[1]).read()
    description = json.loads(text)
    data = png_from_rows(int(description["width"]), int(description["height"]), draw(description))
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
