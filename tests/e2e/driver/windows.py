"""The Windows side read from outside the program: window_probe.exe run under Wine gives
what any other process may read of the program's windows and resources."""
import json
import os
import shutil
import subprocess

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


class Probe:
    def __init__(self, bin_dir):
        self.wine = wine_command()
        self.exe = os.path.join(bin_dir, "window_probe.exe")

    def _run(self, *args):
        # Now and then a Wine process start stalls while another program starts or ends:
        # one that takes too long is given up and the question asked again.
        for attempt in range(3):
            try:
                out = subprocess.run([self.wine, self.exe, *[str(a) for a in args]], capture_output=True,
                                     stdin=subprocess.DEVNULL, timeout=15)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise
        text = out.stdout.decode("utf-8", errors="replace").replace("\r", "")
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
