#!/usr/bin/env python3
"""Checks an MP4 recording by what ffprobe and ffmpeg read from it: the container, the picture's
and the sound's codecs, the pictures (their count, the frame numbers the virtual camera drew
into them) and where sound and picture end.

Prints one line per check ("ok: ..." or "FAIL: ...") and exits 0 when every check passed,
1 when one failed, 2 when the file could not be read. See tests/support/README.md.
"""
import argparse
import json
import subprocess
import sys

from avi_check import Checker, FRAME_NUMBER_BITS


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json",
                          path], capture_output=True, check=False)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.decode(errors="replace").strip() or "ffprobe failed")
    return json.loads(out.stdout)


def frame_numbers(path, width, height):
    """The number the virtual camera drew into each picture the file holds (None where it cannot
    be read), one for each picture: decoded as they are timed, none repeated to fill a gap."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=False).stdout
    size = width * height * 3
    y = max(8, height // 6) // 2
    numbers = []
    for at in range(0, len(out) - size + 1, size):
        number = 0
        for bit in range(FRAME_NUMBER_BITS):
            i = at + (y * width + (2 * bit + 1) * width // (2 * FRAME_NUMBER_BITS)) * 3
            level = (out[i] + out[i + 1] + out[i + 2]) // 3
            if 64 < level < 192:
                number = None
                break
            number = (number << 1) | (1 if level >= 192 else 0)
        numbers.append(number)
    return numbers


def packet_end(path, stream):
    """The end of the stream's last packet (its time and duration), in seconds."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                          "packet=pts_time,duration_time", "-of", "json", path], capture_output=True, check=False)
    packets = json.loads(out.stdout or b"{}").get("packets", [])
    ends = [float(p.get("pts_time", 0)) + float(p.get("duration_time", 0) or 0) for p in packets]
    return max(ends) if ends else None


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("file")
    p.add_argument("--video", help="expected size WxH")
    p.add_argument("--audio", action="store_true", help="the file must have an AAC sound stream")
    p.add_argument("--audio-rate", type=int)
    p.add_argument("--frames", type=int, help="expected number of pictures")
    p.add_argument("--frame-numbers", action="store_true", help="the pictures carry the camera's frame numbers")
    p.add_argument("--dropped", default="0", help="frames the recording dropped: the numbers missing (any: not known)")
    p.add_argument("--first-frame", type=int)
    p.add_argument("--last-frame", type=int)
    p.add_argument("--min-duration", type=float, help="the picture lasts at least this many seconds")
    p.add_argument("--sync-tolerance", type=float, help="sound and picture end within this many seconds")
    args = p.parse_args()
    c = Checker()
    try:
        info = probe(args.file)
    except (RuntimeError, ValueError) as error:
        print(f"FAIL: cannot read {args.file}: {error}")
        return 2
    streams = info.get("streams", [])
    video = next((s for s in streams if s.get("codec_type") == "video"), None)
    audio = next((s for s in streams if s.get("codec_type") == "audio"), None)
    container = info.get("format", {}).get("format_name", "")
    c.check("mp4" in container.split(","), f"container {container} (mp4 expected)")
    if not c.check(video is not None and video.get("codec_name") == "h264",
                   f"picture codec {video and video.get('codec_name')} (h264 expected)"):
        return 1
    if args.video:
        want = tuple(int(v) for v in args.video.lower().split("x"))
        c.check((video["width"], video["height"]) == want, f"size {video['width']}x{video['height']} (expected {args.video})")
    count = int(video.get("nb_read_frames") or 0)
    if args.frames is not None:
        c.check(count == args.frames, f"{count} pictures (expected {args.frames})")
    video_end = packet_end(args.file, "v:0")
    if args.min_duration is not None:
        c.check(video_end is not None and video_end >= args.min_duration,
                f"picture ends at {video_end} s (at least {args.min_duration} s expected)")
    if args.frame_numbers:
        numbers = frame_numbers(args.file, video["width"], video["height"])
        unreadable = numbers.count(None)
        c.check(unreadable == 0 and numbers, f"frame numbers readable in {len(numbers) - unreadable} of {len(numbers)}")
        readable = [n for n in numbers if n is not None]
        backwards = [(a, b) for a, b in zip(readable, readable[1:]) if b <= a]
        missing = sum(b - a - 1 for a, b in zip(readable, readable[1:]) if b > a + 1)
        c.check(not backwards and (args.dropped == "any" or missing == int(args.dropped)),
                f"frame numbers {readable[:1]}..{readable[-1:]} in order, {missing} missing ({args.dropped} dropped)"
                + (f" (out of order: {backwards[:5]})" if backwards else ""))
        if args.first_frame is not None:
            c.check(readable[:1] == [args.first_frame], f"first frame number {readable[:1]} (expected {args.first_frame})")
        if args.last_frame is not None:
            c.check(readable[-1:] == [args.last_frame], f"last frame number {readable[-1:]} (expected {args.last_frame})")
    if args.audio:
        if c.check(audio is not None and audio.get("codec_name") == "aac",
                   f"sound codec {audio and audio.get('codec_name')} (aac expected)"):
            if args.audio_rate:
                c.check(int(audio.get("sample_rate", 0)) == args.audio_rate,
                        f"sound rate {audio.get('sample_rate')} (expected {args.audio_rate})")
            audio_end = packet_end(args.file, "a:0")
            if args.sync_tolerance is not None:
                c.check(audio_end is not None and video_end is not None
                        and abs(audio_end - video_end) <= args.sync_tolerance,
                        f"sound ends at {audio_end} s, picture at {video_end} s (within {args.sync_tolerance} s)")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
