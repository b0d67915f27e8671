#!/usr/bin/env python3
"""Watches every top-level window created from now on and prints one line, "mapped <title>",
each time one is mapped, also for a moment. Prints "ready" once it watches. Runs until killed.

A window manager reparents the windows it manages into frames, so each new child of the root
window is watched on its own as soon as it is created.

usage: map_watch.py
"""
import ctypes
import ctypes.util
import select
import sys

CREATE_NOTIFY = 16
MAP_NOTIFY = 19
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
IS_VIEWABLE = 2


class XAnyEvent(ctypes.Structure):
    # CreateNotify: (parent, window); MapNotify: (event, window).
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("first", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("any", XAnyEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("geometry", ctypes.c_int * 6),
        ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("rest", ctypes.c_long * 8),
    ]


def main() -> int:
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetWindowAttributes.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    # A window may be gone before we ask about it; the default handler would end the program.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda _display, _error: 0)
    x11.XSetErrorHandler(ignore_errors)

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open display", file=sys.stderr)
        return 1

    def title(window: int) -> str:
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            return name.value.decode("utf-8", "replace")
        return ""

    def report(window: int) -> None:
        print("mapped " + title(window), flush=True)

    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(display, 0)
    print("ready", flush=True)
    fd = x11.XConnectionNumber(display)
    event = XEvent()
    while True:
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            if event.any.type == CREATE_NOTIFY:
                window = event.any.window
                x11.XSelectInput(display, window, STRUCTURE_NOTIFY_MASK)
                # Mapped before our selection took effect: report it all the same.
                attrs = XWindowAttributes()
                if (x11.XGetWindowAttributes(display, window, ctypes.byref(attrs))
                        and attrs.map_state == IS_VIEWABLE):
                    report(window)
            elif event.any.type == MAP_NOTIFY and event.any.first == event.any.window:
                report(event.any.window)
        select.select([fd], [], [], 1.0)


if __name__ == "__main__":
    sys.exit(main())
