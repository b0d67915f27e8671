#!/usr/bin/env python3
"""Captures one X window as the display shows it (what xwd -id reads: the server's pixels, not
the page's own rendering) and saves it as a PNG.

Usage: xcapture.py WINDOW_ID OUT.png
Prints one JSON line: {"width", "height", "black": share of pure black pixels, "colours": how many
distinct colours, "corners": the four corner pixels as [r, g, b]}. Needs only the Python standard library and libX11 on DISPLAY."""

import ctypes
import ctypes.util
import json
import struct
import sys
import zlib

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    window = int(sys.argv[1], 0)
    out = sys.argv[2]
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(XWindowAttributes)]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    attrs = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
        sys.exit("no such window")
    width, height = attrs.width, attrs.height
    image = x11.XGetImage(display, window, 0, 0, width, height, ALL_PLANES, ZPIXMAP)
    if not image:
        sys.exit("the window's pixels could not be read (is it shown?)")
    rows = []
    black = 0
    colours = set()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            pixel = x11.XGetPixel(image, x, y)
            rgb = ((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)
            row += bytes(rgb)
            black += rgb == (0, 0, 0)
            colours.add(rgb)
        rows.append(bytes(row))
    corners = [list(rows[y][x * 3:x * 3 + 3]) for y in (0, height - 1) for x in (0, width - 1)]
    x11.XCloseDisplay(display)
    with open(out, "wb") as f:
        f.write(png(width, height, rows))
    print(json.dumps({"width": width, "height": height,
                      "black": black / float(width * height), "colours": len(colours),
                      "corners": corners}))


if __name__ == "__main__":
    main()
