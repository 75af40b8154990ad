#!/usr/bin/env python3
"""The figures of a recording of the virtual camera and microphone: the frames the camera
produced against the frames written, read back by the numbers the camera stamps into each
picture (16 bits: they start again after 65535), and the sound's length against the picture's.
The camera numbers each frame by the time it stands for, so frames lost anywhere (a graph
that stalled, a writer that fell behind) are gaps in the numbers.
Produced is the frames the camera delivered to the recording, by its delivery record, when
--delivered gives its units and the first and last frame numbers; else (and beside it, as a
cross-check) the last frame number written + 1, which cannot see frames lost at the end.
With the record, the frames the camera skipped are printed too: those whose time passed between
the first and the last it delivered that it never gave, because downstream held its thread up
for longer than its queue of four frames lasts (a graph that stalls; in the file, empty chunks).

Usage: recording_figures.py FILE WIDTH HEIGHT [PREFIX] [--delivered UNITS FIRST LAST]
Prints lines "PREFIXframes produced: N", ... (see below) for the benchmark scripts.
"""
import argparse
import mmap
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import avi_check  # noqa: E402
from avi_structure import AviStructure  # noqa: E402

WRAP = 1 << avi_check.FRAME_NUMBER_BITS


def frame_figures(path, width, height):
    """(distinct frames read, unreadable pictures, last frame number, largest step between numbers,
    gaps: steps of more than one)."""
    distinct = unreadable = largest = gaps = 0
    last = None  # the last number read, counted on past the wrap
    for number in avi_check.frame_numbers(path, width, height):
        if number is None:
            unreadable += 1
            continue
        if last is None:
            last, distinct = number, 1
            continue
        step = (number - last) % WRAP  # 0: the same picture again (a dropped frame's slot)
        if step:
            distinct += 1
            largest = max(largest, step)
            gaps += step > 1
            last += step
    return distinct, unreadable, last, largest, gaps


def stream_lengths(path):
    """(picture chunks, empty picture chunks, picture seconds, sound seconds) from the RIFF structure."""
    with open(path, "rb") as f:
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    structure = AviStructure(data)
    video = next((s for s in structure.streams if s.type == b"vids"), None)
    sound = next((s for s in structure.streams if s.type == b"auds"), None)
    chunks = empty = sound_bytes = 0
    for chunk in structure.chunks:
        kind = chunk.fourcc[2:]
        if video and chunk.fourcc[:2] == video.id_prefix and kind in (b"db", b"dc"):
            chunks += 1
            empty += chunk.size == 0
        elif sound and chunk.fourcc[:2] == sound.id_prefix and kind == b"wb":
            sound_bytes += chunk.size
    picture = chunks * video.scale / video.rate if video and video.rate else 0.0
    sound_seconds = 0.0
    if sound and sound.rate and sound.block_align:
        sound_seconds = sound_bytes / sound.block_align * sound.scale / sound.rate
    return chunks, empty, picture, sound_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("path")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("prefix", nargs="?", default="")
    parser.add_argument("--delivered", type=int, nargs=3, metavar=("UNITS", "FIRST", "LAST"),
                        help="the camera's delivery record: the frames it delivered, the first and last frame numbers")
    options = parser.parse_args()
    prefix = options.prefix
    distinct, unreadable, last, largest, gaps = frame_figures(options.path, options.width, options.height)
    last_plus_one = last + 1 if last is not None else 0  # numbered from 0 at the start
    chunks, empty, picture, sound = stream_lengths(options.path)
    if options.delivered is not None:
        produced, first, last_delivered = options.delivered
        print(f"{prefix}frames produced: {produced} (the camera's delivery record; the last frame number "
              f"written + 1: {last_plus_one})")
        skipped = last_delivered - first + 1 - produced if produced else 0
        print(f"{prefix}frames skipped by the camera: {skipped} (of the {last_delivered - first + 1} whose time passed "
              f"from its first frame delivered, {first}, to its last, {last_delivered}: held up by downstream)")
    else:
        produced = last_plus_one
        print(f"{prefix}frames produced: {produced} (the last frame number written + 1; no delivery record)")
    print(f"{prefix}frames written: {distinct} ({chunks} picture chunks, {empty} empty; {unreadable} unreadable)")
    print(f"{prefix}frames dropped: {produced - distinct} (in {gaps} gaps; largest step between frame numbers "
          f"{largest}; 1 = none)")
    print(f"{prefix}picture length: {picture:.3f} s")
    print(f"{prefix}sound length: {sound:.3f} s ({sound - picture:+.3f} s against the picture)")


if __name__ == "__main__":
    main()
