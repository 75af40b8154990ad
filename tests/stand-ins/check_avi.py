#!/usr/bin/env python3
"""Reads AVI files with ffprobe/ffmpeg and compares them with what the writer expected.

Usage: check_avi.py FOLDER — every NAME.json in FOLDER names an AVI file and its streams.
Video frames carry their number in every byte (16 + number % 200), so decoding the picture
shows order, gaps and repeated frames; "x" in an expected list is a dropped frame's slot,
where any picture may show.
"""
import json
import pathlib
import subprocess
import sys

BYTES_PER_PIXEL = {"bgr24": 3, "rgb24": 3, "yuyv422": 2}


def expand(numbers):
    result = []
    for part in numbers.split(","):
        if part == "x":
            result.append(None)
        elif "-" in part:
            first, last = part.split("-")
            result.extend(range(int(first), int(last) + 1))
        else:
            result.append(int(part))
    return result


def probe(path, *args):
    out = subprocess.run(["ffprobe", "-v", "error", "-of", "json", *args, str(path)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def decode(path, selector, *args):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-map", selector, *args, "-"],
                          check=True, capture_output=True).stdout


def check_video(path, index, want, problems):
    if "codec" in want:
        info = probe(path, "-select_streams", f"v:0", "-show_streams", "-show_packets")
        codec = info["streams"][0]["codec_name"]
        if codec != want["codec"]:
            problems.append(f"video codec {codec}, expected {want['codec']}")
        packets = info.get("packets", [])
        if len(packets) != want["packets"]:
            problems.append(f"{len(packets)} video packets, expected {want['packets']}")
        keys = [n for n, p in enumerate(packets) if "K" in p.get("flags", "")]
        if keys != want["keyframes"]:
            problems.append(f"key frames {keys}, expected {want['keyframes']}")
        return
    stream = probe(path, "-select_streams", "v:0", "-show_streams")["streams"][0]
    for key in ("width", "height"):
        if stream[key] != want[key]:
            problems.append(f"video {key} {stream[key]}, expected {want[key]}")
    num, den = (int(x) for x in stream["r_frame_rate"].split("/"))
    if abs(num / den - want["rate"]) > 0.01:
        problems.append(f"frame rate {stream['r_frame_rate']}, expected {want['rate']}")
    raw = decode(path, "0:v:0", "-f", "rawvideo", "-pix_fmt", want["pixfmt"])
    size = want["width"] * want["height"] * BYTES_PER_PIXEL[want["pixfmt"]]
    numbers = [(raw[at] - 16) for at in range(0, len(raw), size)]
    expected = [None if n is None else n % 200 for n in expand(want["numbers"])]
    matches = len(numbers) == len(expected) and all(
        e is None or n == e for n, e in zip(numbers, expected))
    if len(raw) % size != 0 or not matches:
        problems.append(f"frame numbers {numbers}, expected {expected}")
    if len(numbers) != want["frames"]:
        problems.append(f"{len(numbers)} frames decoded, expected {want['frames']}")


def check_audio(path, want, problems):
    stream = probe(path, "-select_streams", "a:0", "-show_streams")["streams"][0]
    for key in ("codec", "sample_rate", "channels"):
        field = "codec_name" if key == "codec" else key
        if str(stream[field]) != str(want[key]):
            problems.append(f"audio {key} {stream[field]}, expected {want[key]}")
    raw = decode(path, "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le")
    samples = len(raw) // (2 * want["channels"])
    if samples != want["samples"]:
        problems.append(f"{samples} sound samples, expected {want['samples']}")


def main():
    folder = pathlib.Path(sys.argv[1])
    cases = sorted(folder.glob("*.json"))
    failed = 0
    if not cases:
        print(f"no expectations in {folder}")
        return 1
    for case in cases:
        want = json.loads(case.read_text())
        path = folder / want["file"]
        problems = []
        try:
            videos = [s for s in want["streams"] if s["type"] == "video"]
            audios = [s for s in want["streams"] if s["type"] == "audio"]
            streams = probe(path, "-show_streams")["streams"]
            kinds = [s["codec_type"] for s in streams]
            if kinds != [s["type"] for s in want["streams"]]:
                problems.append(f"streams {kinds}")
            for n, v in enumerate(videos):
                check_video(path, n, v, problems)
            for a in audios:
                check_audio(path, a, problems)
        except subprocess.CalledProcessError as error:
            problems.append(f"{error.cmd[0]} failed: {error.stderr}")
        status = "ok" if not problems else "FAILED"
        print(f"{case.stem}: {status}")
        for p in problems:
            print(f"  {p}")
        failed += bool(problems)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
