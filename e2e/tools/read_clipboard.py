#!/usr/bin/env python3
"""Prints the X clipboard's text (the CLIPBOARD selection), as another application reads it.

usage: read_clipboard.py   (DISPLAY names the X server)
"""
import sys
import tkinter


def main() -> int:
    root = tkinter.Tk()
    root.withdraw()
    try:
        sys.stdout.write(root.clipboard_get())
    except tkinter.TclError as err:
        sys.stderr.write(f"no clipboard text: {err}\n")
        return 1
    finally:
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
