"""How long a wait may take on this machine. Each limit is what a quiet machine needs with room
to spare, times a factor that follows the machine's load: the larger of TOLVI_TIME_FACTOR
(scripts/test.sh sets it from the load when the run starts) and the load now (the processes
running or waiting for a core, per core). A wait always ends as soon as its condition holds;
only its limit grows."""
import os
import time

LARGEST_FACTOR = 8.0


def _cores():
    return os.cpu_count() or 1


def load_factor():
    """1 on an idle machine, and one more for each core's worth of processes that want a core
    (the one-minute load average)."""
    try:
        with open("/proc/loadavg") as loadavg:
            load = float(loadavg.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 1.0
    return 1.0 + load / _cores()


def factor():
    try:
        given = float(os.environ.get("TOLVI_TIME_FACTOR", "1"))
    except ValueError:
        given = 1.0
    return min(LARGEST_FACTOR, max(1.0, given, load_factor()))


def scaled(seconds):
    """A limit of seconds on a quiet machine, on this one now."""
    return seconds * factor()


def note_if_slow(what, started, seconds):
    """Says how long a wait took when it took longer than its limit on a quiet machine."""
    took = time.monotonic() - started
    if took > seconds:
        print(f"note: {took:.1f} s waiting for {what} (more than the {seconds} s of a quiet machine; "
              f"load factor {factor():.1f})", flush=True)
