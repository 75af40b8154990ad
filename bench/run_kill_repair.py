#!/usr/bin/env python3
"""Recordings through the real Tolvi.exe killed from outside at random moments, each repaired by
the program's repair (media/avi, through kill_repair_bench.exe), as run_kill_repair.sh runs it.

Each run starts the program afresh, picks the microphone (and File > Compression > MJPEG for
every second run), records, and ends the process as TerminateProcess does: during the first
second, during "Stop Capture Avi", or at a moment of the first eight seconds. The file it left is
hashed, repaired (a whole one is left as it is), hashed again; the copy (or the whole file) is
read by the AVI checker (structure, every frame number in order, the sound), and what was lost
is measured against what the virtual camera and microphone say they delivered (their delivery
records): the last frame delivered against the copy's last, the sound delivered against the
copy's. Prints each run's figures and a table; exit status 1 when a copy was not whole, lost more
than the limit, or an original changed.

Usage: run_kill_repair.py --bin DIR --folder DIR [--kills 20] [--seed N] [--limit 0.3]
"""
import argparse
import hashlib
import os
import random
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from driver.steps import Steps  # noqa: E402
from driver.tolvi import DriverError  # noqa: E402
from window_probe_client import ProbeError, run_windows_program, windows_path  # noqa: E402
from tolvi_recording import run_folder  # noqa: E402

AVI_CHECK = os.path.join(HERE, "..", "tests", "support", "avi_check.py")
FRAME = 1 / 30


def digest(path):
    hashed = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            hashed.update(block)
    return hashed.hexdigest()


def record_of(lines, name):
    """A delivery record "units first last end" as a dict (end in seconds), or None."""
    text = lines.get(name, "none")
    if text == "none":
        return None
    units, first, last, end = (int(v) for v in text.split())
    return {"units": units, "first": first, "last": last, "end": end / 1e7}


def plan(kills, rng):
    """The moments: a fifth in the first second, a fifth during the stop, the rest in 1-8 s;
    every second run compressed."""
    moments = []
    for n in range(kills):
        kind = ("first second", "during stop", "running", "running", "running")[n % 5]
        if kind == "first second":
            at = rng.uniform(0.05, 1.0)
        elif kind == "during stop":
            at = rng.uniform(1.5, 5.0)  # recorded this long, then Stop Capture Avi
        else:
            at = rng.uniform(1.0, 8.0)
        moments.append({"kind": kind, "at": at, "mjpeg": n % 2 == 1, "after_stop": rng.uniform(0.0, 0.4)})
    return moments


def one_kill(options, number, moment):
    work, (path, copy) = run_folder(options.folder, f"kill-{number}", "killed.avi", "killed (repaired).avi")
    steps = Steps(options.bin, work, os.path.join(work, "shots"))
    try:
        steps.start()
        steps.picture_moves()
        steps.menu("Audio", 1)
        steps.menu("File", "Start")
        steps.picture_moves()
        if moment["mjpeg"]:
            steps.compression("MJPEG")
        steps.record(path)
        steps.until_recorded(moment["at"])
        if moment["kind"] == "during stop":
            steps.tolvi.menu("File", "Stop Capture Avi")
            time.sleep(moment["after_stop"])  # a moment meant: some way into the stop
        killed_at = time.monotonic() - steps.recording_since
        steps.tolvi.terminate()
        steps.tolvi.wait_for_exit(20)
    finally:
        steps.cleanup()

    if not os.path.exists(path):  # killed before the recording's file was made
        return {"number": number, "kind": moment["kind"], "compression": "MJPEG" if moment["mjpeg"] else "raw",
                "killed at": killed_at, "outcome": "no file", "whole": None, "frames delivered": None,
                "last frame delivered": None, "last frame in copy": None, "picture lost": None, "sound lost": None,
                "original unchanged": None}
    before = digest(path)
    code, output = run_windows_program([os.path.join(options.bin, "kill_repair_bench.exe"), windows_path(path)], 300)
    after = digest(path)
    lines = dict(line.split(": ", 1) for line in output.splitlines() if ": " in line)
    outcome = lines.get("repair", "?")
    camera, microphone = record_of(lines, "camera"), record_of(lines, "microphone")
    if moment["kind"] == "during stop":
        # Once the recording has ended the preview after it streams the camera: the recording's
        # record is then its previous run's, and before that preview starts the previous run is
        # the preview before the recording. The microphone streams only into recordings, so the
        # recording's camera record is the one whose length is nearest the microphone's.
        previous = record_of(lines, "camera previous")
        candidates = [r for r in (camera, previous) if r]
        if candidates and microphone:
            camera = min(candidates, key=lambda r: abs(r["units"] * FRAME - microphone["end"]))
    if outcome.startswith("failed") and "holds no picture or sound" in outcome:
        # Killed before anything reached the file: the repair says there is nothing to repair.
        # Lost is what the camera had given this recording by then: nothing when its record is
        # still the preview's before it (more frames than the recording's time holds).
        outcome = "nothing to repair"
        recorded = camera and camera["units"] <= (killed_at + 0.5) * 30
        return {"number": number, "kind": moment["kind"], "compression": "MJPEG" if moment["mjpeg"] else "raw",
                "killed at": killed_at, "outcome": outcome, "whole": None, "frames delivered": None,
                "last frame delivered": camera["last"] if recorded else None, "last frame in copy": None,
                "picture lost": (camera["units"] * FRAME if recorded else 0.0),
                "sound lost": 0.0 if not recorded else (microphone["end"] if microphone else None),
                "original unchanged": before == after}
    checked = copy if outcome == "repaired" else path
    checks = ["--video", "640x480", "--frame-numbers", "--first-frame", "0", "--audio", "--min-audio-duration", "0"]
    if moment["mjpeg"]:
        checks += ["--fourcc", "MJPG"]
    check = subprocess.run([sys.executable, AVI_CHECK, checked, *checks], capture_output=True, text=True)
    numbers = re.search(r"frame numbers (\d+)\.\.(\d+)", check.stdout)
    last = int(numbers.group(2)) if numbers else None
    picture_lost = (camera["last"] - last) * FRAME if camera and last is not None else None
    length = re.search(r"sound length ([0-9.]+) s", check.stdout)
    sound = float(length.group(1)) if length else 0.0
    sound_lost = microphone["end"] - sound if microphone else None
    result = {
        "number": number, "kind": moment["kind"], "compression": "MJPEG" if moment["mjpeg"] else "raw",
        "killed at": killed_at, "outcome": outcome, "whole": check.returncode == 0,
        "frames delivered": camera["units"] if camera else None,
        "last frame delivered": camera["last"] if camera else None,
        "last frame in copy": last, "picture lost": picture_lost,
        "sound delivered": microphone["end"] if microphone else None, "sound in copy": sound,
        "sound lost": sound_lost, "original unchanged": before == after and code == 0,
    }
    if check.returncode != 0:
        print("\n".join("    " + line for line in check.stdout.splitlines() if line.startswith("FAIL")), flush=True)
    if code != 0:
        print("    " + output.strip().replace("\n", "\n    "), flush=True)
    if not options.keep:
        for done in (path, copy):
            if os.path.exists(done):
                os.remove(done)
    return result


def yes_no(value):
    return "-" if value is None else "yes" if value else "NO"


def cell(value, format_spec):
    return "-" if value is None else format(value, format_spec)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--limit", type=float, default=0.3, help="seconds a kill may lose (0.3)")
    parser.add_argument("--keep", action="store_true", help="keep the files")
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else int(time.time())
    print(f"{options.kills} kills, seed {seed}", flush=True)
    rng = random.Random(seed)
    results = []
    for number, moment in enumerate(plan(options.kills, rng), 1):
        print(f"kill {number}: {moment['kind']} at {moment['at']:.2f} s of a "
              f"{'MJPEG' if moment['mjpeg'] else 'raw'} recording ({time.strftime('%H:%M:%S', time.gmtime())} UTC)",
              flush=True)
        try:
            result = one_kill(options, number, moment)
        except (DriverError, ProbeError, AssertionError, subprocess.SubprocessError, OSError) as error:
            print(f"kill {number}: FAILED: {error}", flush=True)
            result = {"number": number, "kind": moment["kind"], "compression": "MJPEG" if moment["mjpeg"] else "raw",
                      "killed at": None, "outcome": "failed", "whole": False, "picture lost": None,
                      "sound lost": None, "original unchanged": False, "frames delivered": None,
                      "last frame in copy": None, "last frame delivered": None}
        print(f"kill {number}: " + ", ".join(f"{k} {v:.3f}" if isinstance(v, float) else f"{k} {v}"
                                              for k, v in result.items()), flush=True)
        results.append(result)

    print()
    print("| # | moment | picture | killed at s | repair | whole | last frame delivered / in copy | "
          "picture lost s | sound lost s | original unchanged |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    failed = 0
    for r in results:
        lost_ok = all(v is not None and v <= options.limit for v in (r["picture lost"], r["sound lost"]))
        if r["outcome"] == "no file":
            good = True
        elif r["outcome"] == "nothing to repair":
            good = r["original unchanged"] and lost_ok
        else:
            good = r["whole"] and r["original unchanged"] and lost_ok
        failed += 0 if good else 1
        print(f"| {r['number']} | {r['kind']} | {r['compression']} | {cell(r['killed at'], '.2f')} | {r['outcome']} | "
              f"{yes_no(r['whole'])} | {cell(r['last frame delivered'], 'd')} / "
              f"{cell(r['last frame in copy'], 'd')} | {cell(r['picture lost'], '.3f')} | "
              f"{cell(r['sound lost'], '.3f')} | {yes_no(r['original unchanged'])} |")
    lost = [r["picture lost"] for r in results if r["picture lost"] is not None]
    sound = [r["sound lost"] for r in results if r["sound lost"] is not None]
    print()
    files = [r for r in results if r["outcome"] not in ("no file", "nothing to repair")]
    print(f"files with something to repair or whole: {len(files)} of {len(results)} kills; whole: {sum(bool(r['whole']) for r in files)} of "
          f"{len(files)}; originals unchanged: {sum(bool(r['original unchanged']) for r in files)} of {len(files)}; "
          f"picture lost at most "
          f"{max(lost) if lost else float('nan'):.3f} s, sound lost at most "
          f"{max(sound) if sound else float('nan'):.3f} s (limit {options.limit} s); "
          f"{failed} kills outside the limits")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
