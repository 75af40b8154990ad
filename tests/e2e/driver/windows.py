"""The Windows side read from outside the program: window_probe.exe run under Wine gives
what any other process may read of the program's windows and resources."""
import json
import os
import shutil
import subprocess
import tempfile

WS_CAPTION = 0x00C00000
WS_EX_TOPMOST = 0x00000008
WS_EX_TRANSPARENT = 0x00000020
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_LAYERED = 0x00080000
LWA_ALPHA = 0x2
WM_USER = 0x0400


def wine_command():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.path.exists(candidate):
            return candidate
    raise RuntimeError("Wine is not installed")


def windows_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def run_windows_program(argv, timeout, with_errors=True):
    """Runs a Windows console program under Wine; gives its exit code and output (Wine's sound
    complaints left out). The output goes through a file, not a pipe: Wine's background
    processes, started by the first program of a session, inherit the handle and would keep a
    pipe open long after the program ended."""
    with tempfile.TemporaryFile() as output:
        done = subprocess.run([wine_command(), *[str(a) for a in argv]], stdout=output,
                              stderr=subprocess.STDOUT if with_errors else subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=timeout, check=False)
        output.seek(0)
        text = output.read().decode("utf-8", errors="replace").replace("\r", "")
    return done.returncode, "\n".join(line for line in text.splitlines() if not line.startswith("ALSA lib"))


class Probe:
    def __init__(self, bin_dir):
        self.wine = wine_command()
        self.exe = os.path.join(bin_dir, "window_probe.exe")

    def _run(self, *args):
        # Now and then a Wine process start stalls while another program starts or ends:
        # one that takes too long is given up and the question asked again.
        for attempt in range(3):
            try:
                _, text = run_windows_program([self.exe, *args], timeout=15, with_errors=False)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise
        return json.loads(text) if text.strip() else None

    def top_level(self):
        """Visible top-level windows (and the program's main window), front first."""
        return self._run("windows") or []

    def children(self, hwnd):
        return self._run("children", hwnd) or []

    def window_at(self, x, y):
        return self._run("at", x, y)

    def process(self, pid):
        return self._run("process", pid)

    def post(self, hwnd, message, wparam, lparam):
        return self._run("post", hwnd, message, wparam, lparam)
