#!/usr/bin/env python3
"""Presses Control+Shift+Space through XTest, then types "x" every 5 ms, on each "press N" line
read from standard input; answers one JSON line with the press time (ms since the epoch). One
process for every press, so starting a program is not part of what is measured.

usage: hotkey_type.py   (then "press 200" lines; end of input ends it)
"""
import ctypes
import ctypes.util
import json
import sys
import time


def main() -> int:
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        print(json.dumps({"error": "cannot open the display"}), flush=True)
        return 1

    def code(name: str) -> int:
        return x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))

    ctrl, shift, space, x = code("Control_L"), code("Shift_L"), code("space"), code("x")

    def key(keycode: int, down: bool) -> None:
        xtst.XTestFakeKeyEvent(display, keycode, 1 if down else 0, 0)

    for line in sys.stdin:
        words = line.split()
        if not words or words[0] != "press":
            continue
        count = int(words[1]) if len(words) > 1 else 100
        pressed_at = time.time() * 1000
        for k in (ctrl, shift, space):
            key(k, True)
        for k in (space, shift, ctrl):
            key(k, False)
        x11.XFlush(display)
        for _ in range(count):
            time.sleep(0.005)
            key(x, True)
            key(x, False)
            x11.XFlush(display)
        print(json.dumps({"pressedAt": pressed_at}), flush=True)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
