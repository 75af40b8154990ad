#!/usr/bin/env python3
"""Recordings through the real Tolvi.exe, driven from outside as a person uses it (the e2e
driver of tests/e2e: the menus by keys, the file's name typed into the save dialog), and
their figures: the CPU the program's process spends per second of recording (from Linux's
account of the Wine process), the frames produced, written and dropped and the sound against
the picture (recording_figures.py), and the AVI checker's verdict on the whole file. Produced is
what the camera delivered to the recording by its delivery record (read with reg query once
Tolvi has closed), the last frame number written + 1 printed beside it. The floor beside Tolvi
streams from the same device in a process of its own, which keeps its own record (its
environment names it: TOLVI_DELIVERY_RECORD=floor), read once the floor has ended, so each
run's produced is its own camera's count.

Each run starts the program afresh, picks the camera's format and the microphone, records
for the given seconds, stops, closes the program and checks the file, which is then removed.
Prints each run's figures, then the medians of the runs that succeeded and how many did.
Exit status 1 when any run failed (the checker included).

Expects a virtual display, the Wine prefix with the default devices registered and a running
wineserver (bench_common.sh's bench_start_wine).
With --preview-seconds, the CPU per second of the preview at the picked format is measured
first, over that time.
With --floor-beside, the floor (recording_bench.exe, run by that Wine) previews beside Tolvi
while Tolvi's preview is measured and records the same format beside Tolvi's recording, and
both processes' CPU is read from Linux at the same moments: on a virtual machine the same
work's CPU per second moves with the host and with the page cache behind the writes from one
minute to the next, and what moves weighs on both alike: each run's ratio of the two is printed,
and their median. The floor's file is checked for the frames it wrote too. Its window is at the
screen's right edge, the size of Tolvi's picture (--floor-picture W H).
With --flatness, memory, handles and CPU are read each minute and the first minutes compared
with the last (the floor's CPU too when it is beside).
With --devices, that device set is registered before the runs (the default set again after
them); with --compression, File > Compression > that choice is picked before recording.
With --menu-every S, the File menu is opened every S seconds while recording and the time from
the key that opens it to its window on the screen is printed (the median and the slowest).
Usage: tolvi_recording.py --bin DIR --folder DIR --seconds S --runs N --format NAME [--preview-seconds S]
       [--floor-beside WINE [--floor-picture W H]] [--flatness] [--devices SET] [--compression CHOICE]
       [--menu-every S]
"""
import argparse
import os
import re
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from driver import desktop  # noqa: E402
from driver.steps import Steps, avi_closed, linux_private_bytes  # noqa: E402
from driver.tolvi import DriverError, program_environment, wait_until  # noqa: E402
from window_probe_client import ProbeError, run_windows_program, windows_path  # noqa: E402

FORMATS = {  # name: (place in the camera's list, width, height)
    "640x480-rgb24": (0, 640, 480),
    "640x480-yuy2": (1, 640, 480),
    "320x240-rgb24": (2, 320, 240),
    "160x120-rgb32": (3, 160, 120),
    # the default camera's only, from here on
    "1280x720-rgb24": (4, 1280, 720),
    "640x480-mjpg": (5, 640, 480),
    "1280x720-mjpg": (6, 1280, 720),
    "1920x1080-rgb24": (7, 1920, 1080),
    "1920x1080-mjpg": (8, 1920, 1080),
}


def camera_format(name):
    """The place in the camera's list, width and height of a format: one of FORMATS, or any
    WIDTHxHEIGHT-SUBTYPE@PLACE (a format the camera lists that the table does not know yet)."""
    if name in FORMATS:
        return FORMATS[name]
    try:
        size, place = name.split("@")
        width, height = size.split("-")[0].split("x")
        return int(place), int(width), int(height)
    except ValueError:
        raise argparse.ArgumentTypeError(f"unknown format {name} ({', '.join(sorted(FORMATS))}, "
                                         "or WIDTHxHEIGHT-SUBTYPE@PLACE)") from None
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The delivery records of the default and sensor sets' camera (their first row).
CAMERA_RECORDS = r"HKCU\Software\Tolvi\VirtualDevices\64-bit\Tolvi Device 00\Delivered"
# The record the floor's process keeps of the same camera (its environment names it), beside Tolvi's.
FLOOR_RECORD = "floor"
# How much longer than is measured the floor beside Tolvi runs: it must outlast the last reading.
FLOOR_MARGIN_SECONDS = 5


def cpu_times(pid):
    """User and system CPU of a Linux process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS


def cpu_seconds(pid):
    """User and system CPU of a Linux process together, in seconds."""
    return sum(cpu_times(pid))


class FloorBeside:
    """The floor (recording_bench.exe) in a process of its own beside Tolvi: started, then waited
    for until its graph runs (it says "running"), so that both are measured from there."""

    def __init__(self, options, index, path, seconds, mode):
        command = [options.floor_beside, os.path.join(options.bin, "recording_bench.exe"),
                   windows_path(path) if path else "-", str(int(seconds)), str(index), mode]
        # In Tolvi's environment: the allocator's settings for reading memory cost CPU at every frame.
        # The camera's delivery record of its own, apart from Tolvi's.
        environment = program_environment(options.flatness) | {"TOLVI_DELIVERY_RECORD": FLOOR_RECORD}
        self.process = subprocess.Popen(command + [str(n) for n in options.floor_picture], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, env=environment)
        self.pid = self.process.pid
        self.lines = []
        deadline = time.monotonic() + 60
        while not self.lines or self.lines[-1] != "running":
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                self.stop()
                raise DriverError(f"the floor's {mode} did not run within a minute")
            if not select.select([self.process.stdout], [], [], remaining)[0]:
                continue
            line = self.process.stdout.readline()
            if not line:
                self.stop()
                raise DriverError(f"the floor's {mode} ended before its graph ran: {'; '.join(self.lines)}")
            self.lines.append(line.strip())

    def running(self):
        return self.process.poll() is None

    def cpu(self):
        return cpu_seconds(self.pid)

    def finish(self):
        """Waits for the floor to end by itself (its time is up) and returns what it printed."""
        rest = self.process.communicate(timeout=300)[0]
        self.lines += [line.strip() for line in rest.splitlines() if line.strip()]
        if self.process.returncode != 0:
            raise DriverError(f"the floor failed ({self.process.returncode}): {'; '.join(self.lines)}")
        return "; ".join(self.lines)

    def stop(self):
        """Ends the floor's process when a run failed before it ended by itself."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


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
    With floor (the FloorBeside recording beside Tolvi's), the floor's CPU is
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
        floor_cpu = floor.cpu() if floor and floor.running() else None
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


def menu_opening_seconds(steps):
    """The time from the key that opens the File menu (F10 has given the menu bar the keyboard)
    to the menu's window shown, read through the probe as fast as it answers; and the probe's
    own answer time, which bounds how finely that is seen. Closes the menu again."""
    tolvi = steps.tolvi
    tolvi.focus()
    desktop.keys("F10")
    asked = time.monotonic()
    tolvi.open_popups()
    probe_seconds = time.monotonic() - asked
    pressed = time.monotonic()
    desktop.xdotool("key", "Down")
    while not tolvi.open_popups():
        if time.monotonic() - pressed > 30:
            raise DriverError("the File menu did not open within 30 s of its key")
    opened = time.monotonic() - pressed
    tolvi.close_menus()
    return opened, probe_seconds


def record_measuring_menus(steps, seconds, every):
    """Records for seconds, opening the File menu every `every` seconds of it; returns the
    median and slowest opening and the probe's median answer time."""
    openings, probes = [], []
    moment = every
    while moment < seconds:
        time.sleep(max(0.0, steps.recording_since + moment - time.monotonic()))  # a span measured
        opened, probe = menu_opening_seconds(steps)
        openings.append(opened)
        probes.append(probe)
        print(f"  at {moment:g} s: the File menu opened {opened * 1000:.0f} ms after its key "
              f"(the probe answers in {probe * 1000:.0f} ms)", flush=True)
        moment += every
    steps.until_recorded(seconds)
    if not openings:
        return {}
    print(f"  menu openings while recording: {len(openings)}, median {statistics.median(openings) * 1000:.0f} ms, "
          f"slowest {max(openings) * 1000:.0f} ms", flush=True)
    return {"menu opening s (median)": statistics.median(openings), "menu opening s (slowest)": max(openings),
            "probe answer s": statistics.median(probes)}


class CpuSpan:
    """Tolvi's CPU, and the floor's beside it when there is one, from Linux's account of their
    processes, read at the same moments: from the making of this object to figures()."""

    def __init__(self, linux_pid, floor):
        self.linux_pid, self.floor = linux_pid, floor
        self.cpu, self.floor_cpu = cpu_seconds(linux_pid), floor.cpu() if floor else 0
        self.started = time.monotonic()

    def figures(self, what):
        """The CPU per second of what (preview, recording) for each, and Tolvi's against the floor's."""
        span = time.monotonic() - self.started
        cpu = cpu_seconds(self.linux_pid) - self.cpu
        result = {f"cpu per second of {what}": cpu / span}
        if self.floor:
            floor_cpu = self.floor.cpu() - self.floor_cpu
            result |= {f"floor cpu per second of {what}": floor_cpu / span,
                       f"cpu of {what} against the floor's": cpu / floor_cpu}
        return result


def preview_cpu(options, index, linux_pid):
    """The CPU per second of Tolvi's preview at the picked format over the preview seconds, and
    the floor's beside it over the same seconds when it is asked for."""
    floor = FloorBeside(options, index, None, options.preview_seconds + FLOOR_MARGIN_SECONDS, "floor-preview") \
        if options.floor_beside else None
    try:
        span = CpuSpan(linux_pid, floor)
        time.sleep(options.preview_seconds)  # a span measured, not a wait for a condition
        result = span.figures("preview")
        if floor:
            print(f"  the floor's preview beside it: {floor.finish()}", flush=True)
        return result
    finally:
        if floor:
            floor.stop()


def camera_records(record=None):
    """The camera's delivery records by pin name ("Capture", "Capture (previous run)"), each a
    dict of units, first, last and end (100 ns): the device's own, or those a process kept
    under its own name (record)."""
    key = CAMERA_RECORDS + ("\\" + record if record else "")
    _, output = run_windows_program(["reg", "query", key], 60)
    records = {}
    for line in output.splitlines():
        found = re.match(r"\s*(.+?)\s+REG_SZ\s+(\d+) (\d+) (\d+) (-?\d+)\s*$", line)
        if found:
            units, first, last, end = (int(v) for v in found.groups()[1:])
            records[found.group(1)] = {"units": units, "first": first, "last": last, "end": end}
    return records


def recording_record(during, after):
    """The recording's record among those read once Tolvi closed (after), knowing the one read while
    it recorded (during): still "Capture" unless the preview after the recording started, which
    made it the previous run's (the preview's own, short, is below what the recording had then)."""
    if not during:
        return None
    current = after.get("Capture")
    if current and current["first"] == during["first"] and current["units"] >= during["units"]:
        return current
    return after.get("Capture (previous run)")


def file_figures(path, width, height, delivered=None):
    """What recording_figures.py says of a file, as its text; delivered: the camera's record of it."""
    extra = ["--delivered"] + [str(delivered[k]) for k in ("units", "first", "last")] if delivered else []
    return subprocess.run([sys.executable, os.path.join(HERE, "recording_figures.py"), path, str(width), str(height),
                           *extra], capture_output=True, text=True, check=True).stdout


def run_folder(folder, name, *files):
    """A run's folder (with its "shots" folder) and the paths of its files, none left from before."""
    work = os.path.join(folder, name)
    os.makedirs(os.path.join(work, "shots"), exist_ok=True)
    paths = [os.path.join(work, file) for file in files]
    for old in paths:
        if os.path.exists(old):
            os.remove(old)
    return work, paths


def one_run(options, number):
    """The figures of one recording, or raises DriverError/ProbeError when it failed."""
    index, width, height = camera_format(options.format)
    work, (path, floor_path) = run_folder(options.folder, f"run-{number}", "tolvi.avi", "floor.avi")
    steps = Steps(options.bin, work, os.path.join(work, "shots"))
    # Only the minute-by-minute readings take the private memory from Linux; the other runs
    # measure CPU, and go without the allocator's settings that cost it at every frame.
    steps.tolvi.memory_read_from_linux = options.flatness
    floor = None
    result = {}
    during = delivered = floor_delivered = None
    try:
        steps.start()
        steps.picture_moves()
        steps.menu("Video Formats", index)
        steps.menu("Audio", 1)
        steps.menu("File", "Start")
        steps.picture_moves()
        if options.compression:
            steps.compression(options.compression)
        linux_pid = steps.tolvi.process.pid
        if options.preview_seconds > 0:  # the preview at the picked format, before recording
            result |= preview_cpu(options, index, linux_pid)
        steps.record(path)
        if options.floor_beside:  # the floor records the same format from here, a little longer than measured
            floor = FloorBeside(options, index, floor_path, options.seconds + FLOOR_MARGIN_SECONDS, "floor")
        span = CpuSpan(linux_pid, floor)
        if options.menu_every:
            result |= record_measuring_menus(steps, options.seconds, options.menu_every)
        elif options.flatness:
            result |= record_sampling_each_minute(steps, linux_pid, options.seconds, floor)
        elif floor:
            time.sleep(options.seconds)  # a span measured, both recording: Tolvi's file is this and a little longer
        else:
            steps.until_recorded(options.seconds)
        if floor:  # both over the same seconds, from the floor's start to here
            result |= span.figures("recording")
        # Tolvi's camera's record so far, to tell it from the preview's after it
        during = camera_records().get("Capture")
        steps.menu("File", "Stop Capture Avi")
        wait_until(lambda: avi_closed(path), 60, "the recording to be closed (its RIFF sizes written)")
        if not floor:  # from the start of recording to the file closed
            result |= span.figures("recording")
        steps.close_box()
        steps.exits()
        delivered = recording_record(during, camera_records())
        if floor:
            print(f"  the floor's recording beside it: {floor.finish()}", flush=True)
            # The floor's process has ended: its camera's record is its recording's whole.
            floor_delivered = camera_records(FLOOR_RECORD).get("Capture")
    finally:
        steps.cleanup()
        if floor:
            floor.stop()
    if floor:
        figures = file_figures(floor_path, width, height, floor_delivered)
        os.remove(floor_path)
        print("\n".join("  the floor's file: " + line for line in figures.splitlines()))
        result |= {"floor frames produced": figures_of(figures, "frames produced:"),
                   "floor frames written": figures_of(figures, "frames written:"),
                   "floor frames dropped": figures_of(figures, "frames dropped:")}
        if floor_delivered:
            result["floor frames skipped by the camera"] = figures_of(figures, "frames skipped by the camera:")
    figures = file_figures(path, width, height, delivered)
    check = subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "support", "avi_check.py"), path,
                            "--video", f"{width}x{height}", "--fps", "30", "--audio-rate", "44100", "--audio-channels",
                            "2", "--audio-bits", "16", "--sync", "--strict-sync", "--min-duration", str(options.seconds - 1)] +
                           (["--fourcc", "MJPG"] if options.compression == "MJPEG" or "-mjpg" in options.format
                            else []),
                           capture_output=True, text=True)
    size = os.path.getsize(path)
    if not options.keep:
        os.remove(path)
    print(figures.rstrip())
    print("\n".join("  " + line for line in check.stdout.splitlines()))
    if check.returncode != 0:
        raise DriverError(f"the AVI checker failed on run {number}'s file")
    if delivered:
        result["frames skipped by the camera"] = figures_of(figures, "frames skipped by the camera:")
    return result | {
        "frames produced": figures_of(figures, "frames produced:"),
        "frames written": figures_of(figures, "frames written:"),
        "frames dropped": figures_of(figures, "frames dropped:"),
        "sound against picture": figures_of(figures, "sound length:") - figures_of(figures, "picture length:"),
        "file MB": size / 1048576,
    }


def register_devices(options, set_name):
    steps = Steps(options.bin, options.folder, options.folder)
    try:
        steps.devices(set_name)
    finally:
        steps.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--format", default="320x240-rgb24",
                        help=f"{', '.join(sorted(FORMATS))}, or WIDTHxHEIGHT-SUBTYPE@PLACE in the camera's list")
    parser.add_argument("--keep", action="store_true", help="keep the files")
    parser.add_argument("--preview-seconds", type=float, default=0,
                        help="also measure the CPU of this long a preview at the format, before recording")
    parser.add_argument("--flatness", action="store_true",
                        help="read memory, handles and CPU each minute and compare the first and last")
    parser.add_argument("--floor-beside", metavar="WINE",
                        help="the floor previews and records beside the program (run by this Wine)")
    parser.add_argument("--floor-picture", nargs=2, type=int, metavar=("W", "H"), default=(640, 480),
                        help="the size of the floor's picture: Tolvi's (default 640 480)")
    parser.add_argument("--devices", metavar="SET", help="register this device set for the runs (sensor, ...)")
    parser.add_argument("--compression", metavar="CHOICE", help="File > Compression > CHOICE before recording (MJPEG)")
    parser.add_argument("--menu-every", type=float, default=0, metavar="S",
                        help="open the File menu every S seconds while recording and print how fast it opens")
    options = parser.parse_args()
    try:
        camera_format(options.format)
    except argparse.ArgumentTypeError as error:
        parser.error(str(error))
    if options.devices:
        register_devices(options, options.devices)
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
        for key in dict.fromkeys(k for r in results for k in r):  # a figure some runs lack: of those that have it
            who, what = ("floor", key[len("floor "):]) if key.startswith("floor ") else ("program", key)
            print(f"{who}: {what}: {statistics.median(r[key] for r in results if key in r):.3f} (median)")
    if options.devices:
        register_devices(options, "default")
    return 0 if len(results) == options.runs else 1


if __name__ == "__main__":
    sys.exit(main())
