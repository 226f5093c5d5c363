#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A GTK 3 application that has copied a picture, as an image viewer or a
# screenshot tool does: GTK offers it in every image format it can write and
# encodes it only when another application asks (a PNG in pieces).
#   gtk_image_owner.py WIDTH HEIGHT
# The picture is photo-like (colour bands under fine noise), so that its PNG
# is about as large as a photo's. Prints "owner" once the clipboard is its
# own, and runs until killed.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402


def picture(width, height):
    noise = os.urandom(width * height * 3)
    stride = width * 3
    bands = [bytes((n & 0x3F) + 48 * band for n in range(256)) for band in range(4)]
    rows = [noise[y * stride:(y + 1) * stride].translate(bands[y * 4 // height]) for y in range(height)]
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(b"".join(rows)), GdkPixbuf.Colorspace.RGB, False, 8,
                                           width, height, stride)


def main():
    if len(sys.argv) != 3:
        return 2
    Gtk.init([])
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.set_image(picture(int(sys.argv[1]), int(sys.argv[2])))

    def announce():
        print("owner", flush=True)
        return False

    GLib.idle_add(announce)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
