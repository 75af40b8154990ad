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


def _text(file):
    file.seek(0)
    text = file.read().decode("utf-8", errors="replace").replace("\r", "")
    return "\n".join(line for line in text.splitlines() if not line.startswith("ALSA lib"))


def run_windows_program(argv, timeout, with_errors=True, errors=None):
    """Runs a Windows console program under Wine; gives its exit code and output (Wine's sound
    complaints left out). Without with_errors the error output is kept apart: appended to the
    list errors when one is given. The output goes through a file, not a pipe: Wine's
    background processes, started by the first program of a session, inherit the handle and
    would keep a pipe open long after the program ended."""
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as error_output:
        done = subprocess.run([wine_command(), *[str(a) for a in argv]], stdout=output,
                              stderr=subprocess.STDOUT if with_errors else error_output,
                              stdin=subprocess.DEVNULL, timeout=timeout, check=False)
        if errors is not None:
            errors.append(_text(error_output))
        return done.returncode, _text(output)


class ProbeError(AssertionError):
    """The probe did not answer: it never says "no window" for a run that failed."""


class Probe:
    TIMEOUT = 30

    def __init__(self, bin_dir):
        self.wine = wine_command()
        self.exe = os.path.join(bin_dir, "window_probe.exe")

    def _run(self, *args, accept=(0,)):
        """The probe's answer (JSON). Raises ProbeError when it did not run to the end: no
        header line naming the command, an exit code it does not give for an answer, or
        output that is not JSON."""
        question = " ".join(str(a) for a in args)
        errors = []
        try:
            code, text = run_windows_program([self.exe, *args], timeout=self.TIMEOUT, with_errors=False, errors=errors)
        except subprocess.TimeoutExpired:
            raise ProbeError(f"the window probe gave no answer to '{question}' within {self.TIMEOUT} s") from None
        header, _, body = text.partition("\n")
        if header.strip() != f"window_probe {args[0]}" or code not in accept:
            raise ProbeError(f"the window probe failed on '{question}' (exit code {code}): {text.strip()[:300]!r}; "
                             f"its error output: {errors[0].strip()[-600:]!r}")
        try:
            return json.loads(body)
        except ValueError:
            raise ProbeError(f"the window probe's answer to '{question}' is not JSON: {body.strip()[:300]!r}") from None

    def top_level(self):
        """Visible top-level windows (and the program's main window), front first."""
        return self._run("windows")

    def children(self, hwnd):
        return self._run("children", hwnd)

    def window_at(self, x, y):
        return self._run("at", x, y)

    def process(self, pid):
        return self._run("process", pid)

    def handle_names(self, pid, kind):
        """{name: count} of the process's handles of one type (a registry key's path...)."""
        return self._run("names", pid, kind)

    def post(self, hwnd, message, wparam, lparam):
        return self._run("post", hwnd, message, wparam, lparam, accept=(0, 1))
