#!/usr/bin/env python3
"""Recordings through the real Tolvi.exe, driven from outside as a person uses it (the e2e
driver of tests/e2e: the menus by keys, the file's name typed into the save dialog), and
their figures: the CPU the program's process spends per second of recording (from Linux's
account of the Wine process), the frames produced, written and dropped and the sound against
the picture (recording_figures.py), and the AVI checker's verdict on the whole file.

Each run starts the program afresh, picks the camera's format and the microphone, records
for the given seconds, stops, closes the program and checks the file, which is then removed.
Prints each run's figures, then the medians of the runs that succeeded and how many did.
Exit status 1 when any run failed (the checker included).

Expects a virtual display, the Wine prefix with the default devices registered and a running
wineserver (bench_common.sh's bench_start_wine).
With --preview-seconds, the CPU per second of the preview at the picked format is measured
first, over that time.
With --flatness, memory, handles and CPU are read each minute and the first minutes compared
with the last; with --floor-beside too, the floor (recording_bench.exe) records the same format
over the same seconds and its CPU is read at the same moments.
Usage: tolvi_recording.py --bin DIR --folder DIR --seconds S --runs N --format NAME [--preview-seconds S]
       [--flatness [--floor-beside WINE]]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from driver.steps import Steps, avi_closed, linux_private_bytes  # noqa: E402
from driver.tolvi import DriverError, wait_until  # noqa: E402
from driver.windows import ProbeError, windows_path  # noqa: E402

FORMATS = {  # name: (place in the camera's list, width, height)
    "640x480-rgb24": (0, 640, 480),
    "640x480-yuy2": (1, 640, 480),
    "320x240-rgb24": (2, 320, 240),
    "160x120-rgb32": (3, 160, 120),
    "1280x720-rgb24": (4, 1280, 720),  # the default camera's only
}
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_times(pid):
    """User and system CPU of a Linux process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS


def cpu_seconds(pid):
    """User and system CPU of a Linux process together, in seconds."""
    return sum(cpu_times(pid))


def figures_of(text, label):
    """The first number after label in the output of recording_figures.py."""
    for line in text.splitlines():
        if line.startswith(label):
            return float(line[len(label):].split()[0])
    return None


def record_sampling_each_minute(steps, linux_pid, seconds, floor=None):
    """Records for seconds, reading the process's private bytes, handles and CPU at the end of
    each minute of recording; returns the flatness figures: private bytes and handles at minute
    1 against the last minute, and the CPU per second of the first ten minutes against the last
    ten (or the first and last half of a recording shorter than twenty minutes).
    With floor (the Popen of the floor's recording, started with Tolvi's), the floor's CPU is
    read at the same moments: on a virtual machine the same work's CPU per second moves with
    the host and with the state of the page cache behind the writes, by more than the 10 %
    looked for, and the floor, recording the same picture and sound over the same seconds,
    moves with them; Tolvi's CPU against the floor's then shows what is Tolvi's own."""
    samples = []  # (minute, private bytes, handles, cpu seconds, monotonic time, user cpu, system cpu, floor cpu)
    minute = 0
    while (minute + 1) * 60 <= seconds:
        minute += 1
        time.sleep(max(0.0, steps.recording_since + minute * 60 - time.monotonic()))  # a span measured
        figures = steps.tolvi.probe.process(steps.tolvi.pid)
        if not figures["private_bytes"]:  # Wine's counter answers 0: read the Wine process from Linux
            figures["private_bytes"] = linux_private_bytes(linux_pid)
        user, system = cpu_times(linux_pid)
        floor_cpu = cpu_seconds(floor.pid) if floor and floor.poll() is None else None
        samples.append((minute, figures["private_bytes"], figures["handles"], user + system, time.monotonic(),
                        user, system, floor_cpu))
        # The minute's CPU split into the program's own (user) and the kernel's on its behalf
        # (system: its writes, the page cache behind them), which the machine's state moves.
        cpu = ""
        if len(samples) > 1:
            now, before = samples[-1], samples[-2]
            span = now[4] - before[4]
            cpu = (f", CPU {(now[3] - before[3]) / span:.4f} s per s (user {(now[5] - before[5]) / span:.4f}, "
                   f"system {(now[6] - before[6]) / span:.4f})")
            if now[7] is not None and before[7] is not None:
                cpu += f", floor {(now[7] - before[7]) / span:.4f}"
        print(f"  minute {minute}: private {figures['private_bytes'] / 1048576:.2f} MB, "
              f"handles {figures['handles']}, windows {figures['windows']}{cpu}", flush=True)
    steps.until_recorded(seconds)
    if len(samples) < 3:
        return {}
    span = min(10, len(samples) // 2)

    def cpu_rate(first, last, field=3):
        return (samples[last][field] - samples[first][field]) / (samples[last][4] - samples[first][4])

    first, last = samples[0], samples[-1]
    early, late = cpu_rate(0, span), cpu_rate(-1 - span, -1)
    split = (f"user {cpu_rate(0, span, 5):.4f} then {cpu_rate(-1 - span, -1, 5):.4f}, "
             f"system {cpu_rate(0, span, 6):.4f} then {cpu_rate(-1 - span, -1, 6):.4f}")
    print(f"  flatness: private bytes minute 1 {first[1] / 1048576:.2f} MB, minute {last[0]} "
          f"{last[1] / 1048576:.2f} MB ({100 * (last[1] - first[1]) / first[1]:+.2f} %); handles {first[2]} -> "
          f"{last[2]} ({100 * (last[2] - first[2]) / first[2]:+.2f} %); CPU per second minutes 1-{1 + span} "
          f"{early:.4f}, minutes {last[0] - span}-{last[0]} {late:.4f} ({100 * (late - early) / early:+.1f} %; "
          f"{split})", flush=True)
    result = {
        "private bytes change %": 100 * (last[1] - first[1]) / first[1],
        "handles change %": 100 * (last[2] - first[2]) / first[2],
        "cpu late against early %": 100 * (late - early) / early,
    }
    if floor and all(sample[7] is not None for sample in samples):
        floor_early, floor_late = cpu_rate(0, span, 7), cpu_rate(-1 - span, -1, 7)
        ratio_early, ratio_late = early / floor_early, late / floor_late
        print(f"  the floor beside it over the same seconds: CPU per second {floor_early:.4f}, then {floor_late:.4f} "
              f"({100 * (floor_late - floor_early) / floor_early:+.1f} %); Tolvi against the floor {ratio_early:.3f}, "
              f"then {ratio_late:.3f} ({100 * (ratio_late - ratio_early) / ratio_early:+.1f} %)", flush=True)
        result |= {"floor cpu late against early %": 100 * (floor_late - floor_early) / floor_early,
                   "cpu against the floor's, late against early %": 100 * (ratio_late - ratio_early) / ratio_early}
    return result


def one_run(options, number):
    """The figures of one recording, or raises DriverError/ProbeError when it failed."""
    index, width, height = FORMATS[options.format]
    work = os.path.join(options.folder, f"run-{number}")
    os.makedirs(os.path.join(work, "shots"), exist_ok=True)
    path = os.path.join(work, "tolvi.avi")
    if os.path.exists(path):
        os.remove(path)
    steps = Steps(options.bin, work, os.path.join(work, "shots"))
    floor, floor_path = None, os.path.join(work, "floor.avi")
    try:
        steps.start()
        steps.picture_moves()
        steps.menu("Video Formats", index)
        steps.menu("Audio", 1)
        steps.menu("File", "Start")
        steps.picture_moves()
        linux_pid = steps.tolvi.process.pid
        preview_cpu = None
        if options.preview_seconds > 0:  # the preview at the picked format, before recording
            cpu_before, started = cpu_seconds(linux_pid), time.monotonic()
            time.sleep(options.preview_seconds)  # a span measured, not a wait for a condition
            preview_cpu = (cpu_seconds(linux_pid) - cpu_before) / (time.monotonic() - started)
        steps.record(path)
        cpu_before, started = cpu_seconds(linux_pid), time.monotonic()
        if options.flatness:
            if options.floor_beside:  # the floor records the same format over the same seconds (and a little more)
                floor = subprocess.Popen([options.floor_beside, os.path.join(options.bin, "recording_bench.exe"),
                                          windows_path(floor_path), str(int(options.seconds) + 15), str(index),
                                          "floor"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            flatness = record_sampling_each_minute(steps, linux_pid, options.seconds, floor)
        else:
            steps.until_recorded(options.seconds)
        steps.menu("File", "Stop Capture Avi")
        wait_until(lambda: avi_closed(path), 60, "the recording to be closed (its RIFF sizes written)")
        cpu, elapsed = cpu_seconds(linux_pid) - cpu_before, time.monotonic() - started
        steps.close_box()
        steps.exits()
    finally:
        steps.cleanup()
        if floor:
            floor_output = floor.communicate(timeout=300)[0]
            print("  the floor's recording: " + "; ".join(floor_output.split("\n")).strip("; "), flush=True)
        if os.path.exists(floor_path):
            os.remove(floor_path)
    figures = subprocess.run([sys.executable, os.path.join(HERE, "recording_figures.py"), path, str(width), str(height)],
                             capture_output=True, text=True, check=True).stdout
    check = subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "support", "avi_check.py"), path,
                            "--video", f"{width}x{height}", "--fps", "30", "--audio-rate", "44100", "--audio-channels",
                            "2", "--audio-bits", "16", "--sync", "--min-duration", str(options.seconds - 1)],
                           capture_output=True, text=True)
    size = os.path.getsize(path)
    if not options.keep:
        os.remove(path)
    print(figures.rstrip())
    print("\n".join("  " + line for line in check.stdout.splitlines()))
    if check.returncode != 0:
        raise DriverError(f"the AVI checker failed on run {number}'s file")
    result = {} if preview_cpu is None else {"cpu per second of preview": preview_cpu}
    if options.flatness:
        result |= flatness
    return result | {
        "cpu per second of recording": cpu / elapsed,
        "frames produced": figures_of(figures, "frames produced:"),
        "frames written": figures_of(figures, "frames written:"),
        "frames dropped": figures_of(figures, "frames dropped:"),
        "sound against picture": figures_of(figures, "sound length:") - figures_of(figures, "picture length:"),
        "file MB": size / 1048576,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--format", choices=sorted(FORMATS), default="320x240-rgb24")
    parser.add_argument("--keep", action="store_true", help="keep the files")
    parser.add_argument("--preview-seconds", type=float, default=0,
                        help="also measure the CPU of this long a preview at the format, before recording")
    parser.add_argument("--flatness", action="store_true",
                        help="read memory, handles and CPU each minute and compare the first and last")
    parser.add_argument("--floor-beside", metavar="WINE",
                        help="with --flatness: the floor records beside the program (run by this Wine)")
    options = parser.parse_args()
    results = []
    for number in range(1, options.runs + 1):
        print(f"run {number}: {options.seconds:g} s of {options.format} with sound through Tolvi.exe "
              f"({time.strftime('%H:%M:%S', time.gmtime())} UTC)", flush=True)
        try:
            result = one_run(options, number)
        except (DriverError, ProbeError, AssertionError, subprocess.CalledProcessError) as error:
            print(f"run {number}: FAILED: {error}", flush=True)
            continue
        print(f"run {number}: " + ", ".join(f"{k} {v:.3f}" for k, v in result.items()), flush=True)
        results.append(result)
    print(f"program: runs succeeded: {len(results)} of {options.runs}")
    if results:
        for key in results[0]:
            print(f"program: {key}: {statistics.median(r[key] for r in results):.3f} (median)")
    return 0 if len(results) == options.runs else 1


if __name__ == "__main__":
    sys.exit(main())
