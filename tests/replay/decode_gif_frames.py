"""Decodes every frame of an animated GIF with Pillow, as a browser shows it (each frame drawn
over the last), and writes them one after the other as 8-bit RGB to OUT, then each frame's
duration in milliseconds, one a line, on stdout. Exit 77 when Pillow is not installed."""
import sys

try:
    from PIL import Image, ImageSequence
except ImportError:
    sys.exit(77)

gif, out = sys.argv[1], sys.argv[2]
with Image.open(gif) as im, open(out, "wb") as f:
    if "loop" in im.info:
        print("loop")
    for frame in ImageSequence.Iterator(im):
        f.write(frame.convert("RGB").tobytes())
        print(frame.info.get("duration", 0))
