#!/usr/bin/env python3
"""Runs scenarios of scenarios.py against the real Tolvi.exe under Wine.

Expects what scripts/test.sh provides: DISPLAY (a virtual display), WINEPREFIX (prepared by
scripts/wine-prefix.sh) and a running wineserver. Exit status: 0 passed, 1 failed, 77 skipped
(a scenario that needs what the machine lacks). Where the environment variable CI is set, a
scenario that would skip fails with its reason; elsewhere the skip is added to the file that
TOLVI_SKIP_LOG names, for the run's summary.

Usage: run_e2e.py --bin <folder of Tolvi.exe> --work <folder> <scenario>... | --list
"""
import argparse
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from driver import desktop  # noqa: E402
import time_factor  # noqa: E402
from driver.steps import Steps  # noqa: E402
from driver.tolvi import DriverError, Skipped  # noqa: E402
from scenarios import SCENARIOS  # noqa: E402
from window_probe_client import ProbeError  # noqa: E402


def run(name, bin_dir, work_root, steps_of_run=None, package_dir=None):
    """Runs the scenario name (or the steps steps_of_run under that name) in work_root/name;
    with package_dir, against the Tolvi.exe and the virtual devices of an unpacked release."""
    work_dir = os.path.join(work_root, name)
    shots_dir = os.path.join(work_dir, "shots")
    if os.path.isdir(work_dir):
        shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(shots_dir)
    steps = Steps(bin_dir, work_dir, shots_dir, package_dir)
    print(f"== {name}", flush=True)
    skipped = None
    began = time.monotonic()
    try:
        for number, step in enumerate(steps_of_run or SCENARIOS[name]["steps"], 1):
            verb, *args = step
            kwargs = args.pop() if args and isinstance(args[-1], dict) else {}
            print(f"-- step {number} (at {time.monotonic() - began:.1f} s): {verb} {' '.join(map(str, args))} "
                  f"{kwargs or ''}".rstrip(), flush=True)
            getattr(steps, verb)(*args, **kwargs)
        print(f"PASSED: {name} in {time.monotonic() - began:.1f} s (time limits x{time_factor.factor():.1f} at the end)",
              flush=True)
        return 0
    except Skipped as reason:
        if os.environ.get("CI"):
            print(f"FAIL: skipped in CI, where nothing may be skipped: {reason}", flush=True)
        else:
            skipped = str(reason)
    except (DriverError, ProbeError) as error:
        print(f"FAIL: {error}", flush=True)
    except Exception:  # a fault of the driver itself, or the program gone
        traceback.print_exc()
        print("FAIL: the step raised", flush=True)
    finally:
        try:
            desktop.save_screenshot(os.path.join(shots_dir, "last.png"))
        except Exception:
            pass
        steps.cleanup()
        print(f"-- cleaned up (at {time.monotonic() - began:.1f} s)", flush=True)
    if skipped is not None:
        print(f"SKIP: {skipped}", flush=True)
        if os.environ.get("TOLVI_SKIP_LOG"):
            with open(os.environ["TOLVI_SKIP_LOG"], "a") as log:
                log.write(f"e2e_{name}: {skipped}\n")
        return 77
    log = os.path.join(work_dir, "wine.log")
    if os.path.exists(log):
        lines = [line for line in open(log, errors="replace").read().splitlines() if "ALSA" not in line]
        if lines:
            print("Wine's output (last lines):\n  " + "\n  ".join(lines[-15:]))
    print(f"screenshot of the end: {os.path.join(shots_dir, 'last.png')}")
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin")
    parser.add_argument("--work")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("scenario", nargs="*")
    options = parser.parse_args()
    if options.list:
        print(";".join(SCENARIOS))
        return 0
    if not options.bin or not options.work or not options.scenario:
        parser.error("--bin, --work and a scenario are needed")
    for name in options.scenario:
        if name not in SCENARIOS:
            parser.error(f"no scenario {name}")
    for variable in ("DISPLAY", "WINEPREFIX"):
        if not os.environ.get(variable):
            parser.error(f"{variable} is not set: run through scripts/test.sh (or set up the display and prefix)")
    results = [run(name, options.bin, options.work) for name in options.scenario]
    if any(result == 1 for result in results):
        return 1
    return 77 if any(result == 77 for result in results) else 0


if __name__ == "__main__":
    sys.exit(main())
