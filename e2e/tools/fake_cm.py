#!/usr/bin/env python3
"""Stands in for a compositing manager on DISPLAY: owns the _NET_WM_CM_S0 selection, which is how
toolkits tell that the screen composes, without composing anything. Prints "ready" once it owns
the selection and lets it go when standard input closes, as a compositor that exits does.
Needs only the Python standard library and libX11."""

import ctypes
import ctypes.util
import sys


def main():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_ulong]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    selection = x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)
    x11.XSetSelectionOwner(display, selection, window, 0)
    x11.XSync(display, 0)
    if x11.XGetSelectionOwner(display, selection) != window:
        sys.exit("another compositing manager owns the screen")
    print("ready", flush=True)
    sys.stdin.read()
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
