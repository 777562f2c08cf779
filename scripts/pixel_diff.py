#!/usr/bin/python3
"""Compares two folders of PNG pictures with the same names.

usage: pixel_diff.py BEFORE_DIR AFTER_DIR DIFF_DIR

Prints one line per picture that differs (count of changed pixels and the box around them),
writes into DIFF_DIR a picture per difference: the after picture dimmed, changed pixels in red.
Exit status 1 when a picture differs or exists in one folder only, else 0.
"""

import shutil
import sys
from pathlib import Path

from PIL import Image, ImageChops


def compare(before: Path, after: Path, diff_dir: Path):
    a = Image.open(before).convert("RGBA")
    b = Image.open(after).convert("RGBA")
    if a.size != b.size:
        return f"size {a.size[0]}x{a.size[1]} -> {b.size[0]}x{b.size[1]}"
    delta = ImageChops.difference(a, b)
    # A pixel counts as changed when any channel differs at all.
    mask = delta.convert("RGB").point(lambda v: 255 if v else 0).convert("L")
    mask = mask.point(lambda v: 255 if v else 0)
    box = mask.getbbox()
    if box is None:
        return None
    changed = mask.histogram()[255]
    dimmed = Image.blend(b.convert("RGB"), Image.new("RGB", b.size, (255, 255, 255)), 0.7)
    red = Image.new("RGB", b.size, (230, 0, 0))
    Image.composite(red, dimmed, mask).save(diff_dir / before.name)
    return f"{changed} px in {box[0]},{box[1]}-{box[2]},{box[3]}"


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    before_dir, after_dir, diff_dir = (Path(p) for p in sys.argv[1:])
    if diff_dir.exists():
        shutil.rmtree(diff_dir)
    diff_dir.mkdir(parents=True)
    before = {p.name for p in before_dir.glob("*.png")}
    after = {p.name for p in after_dir.glob("*.png")}
    differing = 0
    equal = 0
    for name in sorted(before | after):
        if name not in after:
            print(f"{name}: only before")
            differing += 1
            continue
        if name not in before:
            print(f"{name}: only after")
            differing += 1
            continue
        result = compare(before_dir / name, after_dir / name, diff_dir)
        if result:
            print(f"{name}: {result}")
            differing += 1
        else:
            equal += 1
    print(f"{len(before | after)} pictures, {equal} equal, {differing} differ; diff pictures in {diff_dir}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
