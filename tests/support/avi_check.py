#!/usr/bin/env python3
"""Checks an AVI file: its RIFF structure (sizes, counts, indexes), then what ffprobe and
ffmpeg read from it (streams, formats, frame numbers, the tone).

Prints one line per check ("ok: ..." or "FAIL: ...") and exits 0 when every check passed,
1 when one failed, 2 when the file could not be read. See tests/support/README.md.
"""
import argparse
import json
import mmap
import struct
import subprocess
import sys
from fractions import Fraction

from avi_structure import AviStructure

FRAME_NUMBER_BITS = 16
AVIIF_KEYFRAME = 0x10
# Bytes per pixel of the raw formats whose frames carry their number in every byte.
BYTES_PER_PIXEL = {"bgr24": 3, "rgb24": 3, "yuyv422": 2, "bgra": 4, "bgr0": 4}


def run(args):
    return subprocess.run(args, capture_output=True, check=False)


def probe(path):
    out = run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format",
               "-of", "json", path])
    if out.returncode != 0:
        raise RuntimeError(out.stderr.decode(errors="replace").strip() or "ffprobe failed")
    return json.loads(out.stdout)


class Checker:
    def __init__(self):
        self.failed = False

    def check(self, condition, text):
        print(("ok: " if condition else "FAIL: ") + text)
        if not condition:
            self.failed = True
        return condition


def rate_of(stream):
    for key in ("avg_frame_rate", "r_frame_rate"):
        value = stream.get(key, "0/0")
        num, _, den = value.partition("/")
        if den and int(den) != 0 and int(num) != 0:
            return Fraction(int(num), int(den))
    return None


def frame_numbers(path, width, height, slots=None):
    """Yields the number each decoded frame carries in its code band (None if unreadable).
    ffmpeg decodes the pictures whatever their coding (raw, MJPG, ...) into rgb24 frames, one
    for each of the stream's slots. Given the number of slots, no more are read: ffmpeg fills
    an empty chunk's slot with a neighbouring picture, and after a stream that ends in empty
    chunks it may repeat the last picture once more than there are slots."""
    limit = ["-frames:v", str(slots)] if slots else []
    proc = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", *limit, "-f", "rawvideo",
                             "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    size = width * height * 3
    band = max(8, height // 6)
    y = band // 2
    try:
        while True:
            frame = proc.stdout.read(size)
            if len(frame) < size:
                break
            number = 0
            for bit in range(FRAME_NUMBER_BITS):
                x = (2 * bit + 1) * width // (2 * FRAME_NUMBER_BITS)
                i = (y * width + x) * 3
                level = (frame[i] + frame[i + 1] + frame[i + 2]) // 3
                if 64 < level < 192:
                    number = None
                    break
                number = (number << 1) | (1 if level >= 192 else 0)
            yield number
    finally:
        proc.stdout.close()
        proc.wait()


def expand_numbers(pattern, count):
    """'0-9,x,12' -> [0, ..., 9, None, 12]; "x" is a dropped frame's slot (any picture);
    a last part "N-" runs on to the `count` frames read (at least one)."""
    result = []
    for part in pattern.split(","):
        if part == "x":
            result.append(None)
        elif part.endswith("-"):
            first = int(part[:-1])
            result.extend(range(first, first + max(1, count - len(result))))
        elif "-" in part:
            first, last = part.split("-")
            result.extend(range(int(first), int(last) + 1))
        else:
            result.append(int(part))
    return result


def check_byte_numbers(c, path, stream, pattern):
    """Synthetic frames carry their number in every byte (16 + number % 200)."""
    pix_fmt = stream.get("pix_fmt")
    if not c.check(pix_fmt in BYTES_PER_PIXEL, f"pixel format {pix_fmt} has whole bytes per pixel"):
        return
    size = stream["width"] * stream["height"] * BYTES_PER_PIXEL[pix_fmt]
    numbers, left_over = [], 0
    proc = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt",
                             pix_fmt, "-"], stdout=subprocess.PIPE)
    try:
        while True:
            frame = proc.stdout.read(size)
            if len(frame) < size:
                left_over = len(frame)
                break
            numbers.append(frame[0] - 16 if frame.count(frame[0]) == size else "mixed")
    finally:
        proc.stdout.close()
        proc.wait()
    expected = [None if n is None else n % 200 for n in expand_numbers(pattern, len(numbers))]
    matches = len(numbers) == len(expected) and all(e is None or n == e for n, e in zip(numbers, expected))
    shown = f"{numbers}" if len(numbers) <= 100 else f"{len(numbers)} frames"
    c.check(matches and left_over == 0, f"frames numbered {shown} as expected ({pattern})"
            + ("" if matches else f": expected {expected}, read {numbers}"))


def check_packets(c, path, args):
    info = json.loads(run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_packets", "-of", "json",
                           path]).stdout or b"{}")
    packets = info.get("packets", [])
    if args.packets is not None:
        c.check(len(packets) == args.packets, f"{len(packets)} video packets (expected {args.packets})")
    if args.keyframes is not None:
        keys = [n for n, p in enumerate(packets) if "K" in p.get("flags", "")]
        want = [int(k) for k in args.keyframes.split(",") if k]
        c.check(keys == want, f"key frames {keys} (expected {want})")


def video_slots(structure):
    """For each chunk of the first video stream in file order: True when it holds a picture,
    False when it is empty (a dropped frame's slot)."""
    video = next((s for s in structure.streams if s.type == b"vids"), None)
    if video is None:
        return []
    return [chunk.size > 0 for chunk in structure.stream_chunks(video) if chunk.fourcc[2:] in (b"db", b"dc")]


def check_mjpeg_chunks(c, structure):
    """Every picture of an MJPG stream is one whole JPEG (start of image first, end of image
    last, a pad byte allowed) and a key frame in idx1."""
    video = next((s for s in structure.streams if s.type == b"vids"), None)
    chunks = [ch for ch in structure.stream_chunks(video) if ch.fourcc[2:] in (b"db", b"dc") and ch.size > 0]
    broken = []
    for number, chunk in enumerate(chunks):
        data = structure.chunk_bytes(chunk)
        end = bytes(data[-3:])
        if bytes(data[:2]) != b"\xff\xd8" or not (end[-2:] == b"\xff\xd9" or end[:2] == b"\xff\xd9"):
            broken.append(number)
    c.check(not broken, f"{len(chunks) - len(broken)} of {len(chunks)} pictures are whole JPEGs"
            + (f" (not: {broken[:5]})" if broken else ""))
    flags = structure.idx1_flags()
    if flags:
        listed = [ch for ch in chunks if ch.at in flags]
        keys = sum(1 for ch in listed if flags[ch.at] & AVIIF_KEYFRAME)
        c.check(keys == len(listed), f"{keys} of {len(listed)} pictures indexed are key frames")


def check_video(c, path, stream, args, structure):
    width, height = stream.get("width"), stream.get("height")
    if args.video:
        want_w, want_h = (int(v) for v in args.video.lower().split("x"))
        c.check((width, height) == (want_w, want_h), f"video size {width}x{height} (expected {want_w}x{want_h})")
    if args.codec:
        c.check(stream.get("codec_name") == args.codec, f"video codec {stream.get('codec_name')} (expected {args.codec})")
    video = next((s for s in structure.streams if s.type == b"vids"), None)
    compression = video.compression if video else None
    if args.fourcc:
        shown = compression.decode("latin-1") if compression and compression.isalnum() else repr(compression)
        c.check(compression == args.fourcc.encode(), f"picture compression {shown} (expected {args.fourcc})")
    if compression == b"MJPG":
        check_mjpeg_chunks(c, structure)
    if args.packets is not None or args.keyframes is not None:
        check_packets(c, path, args)
    if args.pix_fmt:
        c.check(stream.get("pix_fmt") == args.pix_fmt,
                f"pixel format {stream.get('pix_fmt')} (expected {args.pix_fmt})")
    rate = rate_of(stream)
    if args.fps:
        # DirectShow gives a frame's duration in whole 100 ns units (30/s is 333333), so
        # the AVI's rate may be off by that rounding.
        want = Fraction(args.fps)
        close = rate is not None and abs(rate - want) <= want * want / 10000000
        shown = f"{float(rate):.5f}" if rate else "unknown"
        c.check(close, f"frame rate {shown} (expected {args.fps})")
    # A frame the source dropped is an empty chunk in its slot (as Windows' AVI Mux writes it),
    # which decodes to nothing; frames of made-up compressed data (checked by their packets) do
    # not decode at all.
    slots = video_slots(structure)
    dropped = slots.count(False)
    if args.byte_numbers:
        marked = expand_numbers(args.byte_numbers, 0).count(None)
        c.check(marked == dropped, f"{dropped} empty video chunks (dropped frames; {marked} expected)")
    frames = int(stream.get("nb_read_frames") or 0) + dropped
    header_frames = stream.get("nb_frames")
    decodes = args.packets is None
    if header_frames is not None and decodes:
        c.check(int(header_frames) == frames,
                f"frames in the header {header_frames}, frames decoded {frames - dropped}"
                + (f" and {dropped} dropped" if dropped else ""))
    duration = float(stream.get("duration") or 0)
    if rate and decodes:
        expected = duration * float(rate)
        c.check(abs(frames - expected) <= args.frame_tolerance,
                f"{frames} frames for {duration:.3f} s at {float(rate):g}/s (expected {expected:.1f})")
    if args.min_frames is not None:
        c.check(frames >= args.min_frames, f"{frames} frames (at least {args.min_frames} expected)")
    if args.min_duration is not None:
        c.check(duration >= args.min_duration, f"video duration {duration:.3f} s (at least {args.min_duration} s)")
    if args.duration is not None:
        c.check(abs(duration - args.duration) <= args.duration_tolerance,
                f"video duration {duration:.3f} s (expected {args.duration} ± {args.duration_tolerance})")
    if args.byte_numbers:
        check_byte_numbers(c, path, stream, args.byte_numbers)
    if args.frame_numbers:
        numbers = list(frame_numbers(path, width, height, len(slots) if dropped else None))
        # The decoder shows a neighbouring picture in an empty chunk's slot: only the pictures
        # of the chunks that hold one are read, each with its slot.
        if dropped:
            c.check(len(numbers) == len(slots), f"{len(numbers)} pictures decoded for {len(slots)} video chunks")
        held = [(slot, n) for slot, (n, full) in enumerate(zip(numbers, slots)) if full or not dropped]
        unreadable = sum(1 for _, n in held if n is None)
        c.check(unreadable == 0, f"frame numbers readable in {len(held) - unreadable} of {len(held)} frames")
        readable = [(slot, n) for slot, n in held if n is not None]
        # The camera numbers each frame by the time it stands for and the file keeps each in its
        # time's slot: from one picture to the next the number moves on by the slots between
        # them, so a skipped number is always an empty chunk, never a frame lost unrecorded.
        gaps = [(a, b) for (i, a), (j, b) in zip(readable, readable[1:])
                if b != (a + j - i) % (1 << FRAME_NUMBER_BITS)]
        first = readable[0][1] if readable else None
        last = readable[-1][1] if readable else None
        if args.pauses is not None:
            # A recording paused and resumed goes on with the frame the camera gives at the
            # resume: the numbers jump forward there, at that many places and nowhere else.
            forward = [(a, b) for a, b in gaps if b > a]
            c.check(len(forward) == len(gaps) == args.pauses,
                    f"frame numbers {first}..{last} jump forward at {len(forward)} places"
                    f" (expected {args.pauses} resumes: {gaps[:5]})")
        else:
            c.check(not gaps, f"frame numbers {first}..{last} in order without gaps"
                    + (f" but at the {dropped} dropped frames' empty chunks" if dropped else "")
                    + (f" (first gaps: {gaps[:5]})" if gaps else ""))
        if args.first_frame is not None:
            c.check(first == args.first_frame, f"first frame number {first} (expected {args.first_frame})")
        if args.last_frame is not None:
            c.check(last == args.last_frame, f"last frame number {last} (expected {args.last_frame})")
    return duration


def sound_samples(path):
    """The first sound stream, mixed to mono 16-bit samples (bytes)."""
    return run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-acodec",
                "pcm_s16le", "-"]).stdout


def tone_frequency(data, rate):
    """The frequency of a sine from its rising zero crossings, or None for fewer than 2 samples."""
    count = len(data) // 2
    if count < 2:
        return None
    samples = struct.unpack(f"<{count}h", data[: count * 2])
    rising = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
    return rising * rate / count


def check_audio_start(c, structure, expected):
    """Where strh puts the sound (dwStart; ffmpeg reads past it, Windows' reader does not)."""
    sounds = [s for s in structure.streams if s.type == b"auds"]
    start = sounds[0].start * sounds[0].scale / sounds[0].rate if sounds and sounds[0].rate else None
    c.check(start is not None and abs(start - expected) <= 0.001,
            f"sound starts at {start if start is None else round(start, 4)} s (expected {expected})")


def longest_sound_chunk(structure):
    """The duration of the longest sound chunk: what the capture hands over at a time."""
    sound = next((s for s in structure.streams if s.type == b"auds"), None)
    if not sound or not sound.rate or not sound.sample_size:
        return 0.0
    longest = max((ch.size for ch in structure.stream_chunks(sound)), default=0)
    return longest // sound.sample_size * sound.scale / sound.rate


def check_audio(c, path, stream, args, video_duration, structure):
    rate = int(stream.get("sample_rate") or 0)
    channels = int(stream.get("channels") or 0)
    bits = int(stream.get("bits_per_sample") or 0)
    if args.audio_rate:
        c.check(rate == args.audio_rate, f"sample rate {rate} (expected {args.audio_rate})")
    if args.audio_channels:
        c.check(channels == args.audio_channels, f"channels {channels} (expected {args.audio_channels})")
    if args.audio_bits:
        c.check(bits == args.audio_bits, f"bits per sample {bits} (expected {args.audio_bits})")
    if args.audio_codec:
        c.check(stream.get("codec_name") == args.audio_codec,
                f"sound codec {stream.get('codec_name')} (expected {args.audio_codec})")
    data = sound_samples(path) if rate else b""
    count = len(data) // 2
    length = count / rate if rate else 0.0
    if args.tone:
        # Counting crossings takes a while on long recordings: only when asked for.
        frequency = tone_frequency(data, rate)
        c.check(frequency is not None and abs(frequency - args.tone) <= args.tone * 0.02,
                f"tone {frequency if frequency is None else round(frequency, 1)} Hz (expected {args.tone})")
    if args.audio_samples is not None:
        c.check(count == args.audio_samples, f"{count} sound samples (expected {args.audio_samples})")
    if args.min_audio_duration is not None:
        c.check(length >= args.min_audio_duration,
                f"sound length {length:.3f} s (at least {args.min_audio_duration} s)")
    if args.audio_duration is not None:
        c.check(abs(length - args.audio_duration) <= args.duration_tolerance,
                f"sound length {length:.3f} s (expected {args.audio_duration} ± {args.duration_tolerance})")
    if args.sync and video_duration is not None:
        # The buffer the sound card was filling when the graph stopped never reaches the
        # file: the sound may end up to one buffer (its longest chunk) before the picture,
        # unless --strict-sync says the recording asked for buffers short enough not to count.
        buffer = 0.0 if args.strict_sync else longest_sound_chunk(structure)
        c.check(-args.sync_tolerance - buffer <= length - video_duration <= args.sync_tolerance,
                f"sound length {length:.3f} s against video {video_duration:.3f} s (± {args.sync_tolerance}"
                + (")" if args.strict_sync else f", and up to a buffer of {buffer:.3f} s short)"))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("file")
    p.add_argument("--video", help="expected size WxH; the file must have a video stream")
    p.add_argument("--fps", help="expected frame rate, e.g. 30 or 30000/1001")
    p.add_argument("--pix-fmt", help="expected ffmpeg pixel format (bgr24, yuyv422, bgra, ...)")
    p.add_argument("--codec", help="expected ffmpeg video codec name (rawvideo, mpeg4, ...)")
    p.add_argument("--fourcc", help="expected compression of the pictures (strf biCompression), e.g. MJPG")
    p.add_argument("--packets", type=int, help="expected number of video packets (chunks)")
    p.add_argument("--keyframes", help="expected key frame packets, e.g. 0,5,10")
    p.add_argument("--byte-numbers", metavar="PATTERN",
                   help="frames numbered in every byte (16 + n %% 200), e.g. 0-9,x,12-39 (x: a dropped frame)")
    p.add_argument("--frame-numbers", action="store_true",
                   help="read the frame number of every frame; they must follow one another")
    p.add_argument("--first-frame", type=int, help="expected first frame number")
    p.add_argument("--last-frame", type=int, help="expected last frame number")
    p.add_argument("--pauses", type=int,
                   help="with --frame-numbers: the recording was resumed this many times after a pause")
    p.add_argument("--min-frames", type=int)
    p.add_argument("--frame-tolerance", type=float, default=1.0,
                   help="frames counted may differ from duration x rate by this much (default 1)")
    p.add_argument("--duration", type=float, help="expected video duration in seconds")
    p.add_argument("--duration-tolerance", type=float, default=0.5)
    p.add_argument("--min-duration", type=float, help="the video lasts at least this many seconds")
    p.add_argument("--no-video", action="store_true", help="the file must have no video stream")
    p.add_argument("--audio", action="store_true", help="the file must have a sound stream")
    p.add_argument("--no-audio", action="store_true", help="the file must have no sound stream")
    p.add_argument("--audio-codec", help="expected ffmpeg sound codec name (pcm_s16le, ...)")
    p.add_argument("--audio-samples", type=int, help="expected number of sound samples (per channel)")
    p.add_argument("--audio-start", type=float, help="expected start of the sound in seconds")
    p.add_argument("--audio-rate", type=int)
    p.add_argument("--audio-channels", type=int)
    p.add_argument("--audio-bits", type=int)
    p.add_argument("--tone", type=float, help="expected tone frequency in Hz (within 2 %%)")
    p.add_argument("--audio-duration", type=float, help="expected sound length in seconds")
    p.add_argument("--min-audio-duration", type=float, help="the sound lasts at least this many seconds")
    p.add_argument("--sync", action="store_true", help="sound as long as video (within --sync-tolerance; up to its longest chunk shorter)")
    p.add_argument("--strict-sync", action="store_true",
                   help="with --sync: no allowance for the last sound buffer (a recording that asked for short buffers)")
    p.add_argument("--sync-tolerance", type=float, default=0.2, help="seconds sound and video may differ (0.2)")
    p.add_argument("--allow-tail", action="store_true",
                   help="bytes may follow the RIFF chain (a longer old file written over in place)")
    args = p.parse_args()

    try:
        # Mapped rather than read: a recording of an hour is several gigabytes.
        with open(args.file, "rb") as f:
            structure = AviStructure(mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ))
    except (OSError, ValueError) as error:
        print(f"FAIL: cannot read {args.file}: {error}")
        return 2

    try:
        info = probe(args.file)
    except (RuntimeError, ValueError, OSError) as error:
        print(f"FAIL: cannot read {args.file}: {error}")
        return 2
    c = Checker()
    structure.check(c, allow_tail=args.allow_tail)
    fmt = info.get("format", {})
    c.check(fmt.get("format_name") == "avi", f"container {fmt.get('format_name')} (expected avi)")
    videos = [s for s in info.get("streams", []) if s.get("codec_type") == "video"]
    audios = [s for s in info.get("streams", []) if s.get("codec_type") == "audio"]
    wants_video = bool(args.video or args.fps or args.frame_numbers or args.pix_fmt or args.min_frames or args.min_duration is not None
                       or args.byte_numbers or args.codec or args.fourcc or args.packets is not None)
    wants_audio = bool(args.audio or args.audio_rate or args.audio_channels or args.audio_bits or args.tone
                       or args.audio_duration is not None or args.audio_samples is not None or args.audio_codec or args.audio_start is not None)
    video_duration = None
    if args.no_video:
        c.check(not videos, f"{len(videos)} video streams (expected none)")
    elif wants_video or videos:
        if c.check(len(videos) == 1, f"{len(videos)} video streams (expected 1)"):
            video_duration = check_video(c, args.file, videos[0], args, structure)
    if args.no_audio:
        c.check(not audios, f"{len(audios)} sound streams (expected none)")
    elif wants_audio:
        if c.check(len(audios) == 1, f"{len(audios)} sound streams (expected 1)"):
            check_audio(c, args.file, audios[0], args, video_duration, structure)
            if args.audio_start is not None:
                check_audio_start(c, structure, args.audio_start)
    print("RESULT: " + ("FAIL" if c.failed else "OK"))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
