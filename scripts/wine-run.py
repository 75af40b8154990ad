#!/usr/bin/env python3
"""Runs a program under Wine (scripts/wine-exec.sh, CTest's emulator, ends here) and, when it
fails, says how: its exit status or the signal that ended it, how long it ran, the machine's
load, whether the display answers, and the lines of Wine's err channel, which the runs keep
quiet (WINEDEBUG=-all) because a program that works prints plenty of them. A program that
fails without a word of its own (a DLL that does not load, a crash before main, Wine itself
failing to start it) is then still explained.

The program's own output passes through as it comes; Wine's err lines are held back and shown
only when it fails. Nothing is run again: the program's status is this script's, and a program
ended by a signal ends this script by the same signal, as it ended CTest's child before.
When WINEDEBUG is anything but the quiet default, the caller chose what Wine shows, and it is
left alone.

Usage: wine-run.py [--started-before STATUS] <wine> <program> [arguments...]
  --started-before STATUS  the exit status of Wine's start just before (cmd /c exit),
                           reported when the program fails and it was not 0
"""
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import time

QUIET = "-all"
# err+all on top of the quiet default: only the err channel's messages, of every channel.
WITH_ERRORS = "-all,err+all"
# Wine's debug lines start with the process and thread numbers when asked for ("0024:"), then
# the class and the channel: "0024:err:module:import_dll Library ... not found".
ERR_LINE = re.compile(rb"^(?:[0-9a-f]{4,8}:){0,2}err:")
# A failing program's first err lines (how it started) and its last ones (how it ended) are
# shown; a long run's middle is counted only.
FIRST_LINES = 30
LAST_LINES = 70
# Wine ends the Unix process with the low byte of the Windows exit code; for the codes a
# program that dies rather than exits leaves, that byte names the likely status.
LIKELY_STATUS = {
    3: "abort(), or a test program's unhandled exception (tests/support/skips_in_ci.cpp)",
    5: "0xC0000005, an access violation",
    9: "0xC0000409, a stack buffer overrun or a fast fail",
    0x1D: "0xC000001D, an illegal instruction",
    0x35: "0xC0000135, a DLL not found",
    0x42: "0xC0000142, a DLL whose initialisation failed",
    0x74: "0xC0000374, a corrupted heap",
    0xFD: "0xC00000FD, a stack overflow",
}


def describe_status(status):
    if status < 0:
        number = -status
        try:
            name = signal.Signals(number).name
        except ValueError:
            name = "an unknown signal"
        return f"was killed by {name} (signal {number})"
    text = f"ended with exit status {status} (the low byte of its Windows exit code"
    if status in LIKELY_STATUS:
        text += f"; {LIKELY_STATUS[status]}?"
    return text + ")"


def main():
    args = sys.argv[1:]
    started_before = 0
    if len(args) >= 2 and args[0] == "--started-before":
        started_before = int(args[1]) if args[1].lstrip("-").isdigit() else -1
        args = args[2:]
    if len(args) < 2:
        sys.exit(__doc__)

    env = dict(os.environ)
    collect = env.get("WINEDEBUG", QUIET) == QUIET
    if collect:
        env["WINEDEBUG"] = WITH_ERRORS
    program = " ".join(args[1:])

    start = time.monotonic()
    first_err_lines = []
    last_err_lines = collections.deque(maxlen=LAST_LINES)
    err_count = 0
    process = subprocess.Popen(args, env=env, stderr=subprocess.PIPE if collect else None)
    # A terminal's Ctrl-C reaches the program too (same process group): wait for its end. A
    # signal to end sent to this script alone is passed on, as it reached the program before.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, _: process.send_signal(received))
    if collect:
        out = sys.stderr.buffer
        for line in process.stderr:
            if ERR_LINE.match(line):
                if len(first_err_lines) < FIRST_LINES:
                    first_err_lines.append(line)
                else:
                    last_err_lines.append(line)
                err_count += 1
            elif out:
                try:
                    out.write(line)
                    out.flush()
                except OSError:  # nobody reads our output any more: keep the program going
                    out = None
        process.stderr.close()
    status = process.wait()
    if status == 0:
        return 0

    seconds = time.monotonic() - start
    report = [f"\nwine-exec: {program} {describe_status(status)} after {seconds:.2f} s"]
    with open("/proc/loadavg", encoding="ascii") as loadavg:
        report.append(f"wine-exec: load {loadavg.read().split()[0]} on {os.cpu_count()} cores")
    display = os.environ.get("DISPLAY")
    if display and shutil.which("xdpyinfo"):
        try:
            answers = subprocess.run(["xdpyinfo"], capture_output=True, timeout=20).returncode == 0
        except subprocess.TimeoutExpired:
            answers = False
        report.append(f"wine-exec: the display {display} {'answers' if answers else 'does NOT answer'}")
    if started_before != 0:
        report.append(f"wine-exec: Wine's start just before (cmd /c exit) ended with status {started_before}")
    if collect:
        if err_count == 0:
            report.append("wine-exec: Wine's err channel printed nothing")
        else:
            report.append(f"wine-exec: Wine's err channel while it ran ({err_count} lines):")
            left_out = err_count - len(first_err_lines) - len(last_err_lines)
            lines = first_err_lines + ([f"... {left_out} lines left out ...".encode()] if left_out else [])
            lines += list(last_err_lines)
            report.extend("  " + line.decode("utf-8", "replace").rstrip("\r\n") for line in lines)
    sys.stderr.write("\n".join(report) + "\n")
    sys.stderr.flush()

    if status < 0:
        if -status not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
        return 128 - status
    return status


if __name__ == "__main__":
    sys.exit(main())
