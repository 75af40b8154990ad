"""The Windows side read from outside the program: window_probe.exe run under Wine gives
what any other process may read of the program's windows and resources."""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

import time_factor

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
                              stdin=subprocess.DEVNULL, timeout=time_factor.scaled(timeout), check=False)
        if errors is not None:
            errors.append(_text(error_output))
        return done.returncode, _text(output)


class ProbeError(AssertionError):
    """The probe did not answer: it never says "no window" for a run that failed."""


class Probe:
    """window_probe.exe, started once ("serve") and asked one question after another: a Wine
    process start for every question would cost a quarter of a second each."""
    TIMEOUT = 30

    def __init__(self, bin_dir):
        self.wine = wine_command()
        self.exe = os.path.join(bin_dir, "window_probe.exe")
        self.server = None
        self.errors = None
        self.pending = b""

    def _start(self):
        self.errors = tempfile.TemporaryFile()
        self.server = subprocess.Popen([self.wine, self.exe, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=self.errors)
        self.pending = b""

    def close(self):
        if self.server:
            try:
                self.server.stdin.close()
                self.server.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.server.kill()
                self.server.wait()
            self.server = None
        if self.errors:
            self.errors.close()
            self.errors = None

    def _failed(self, text):
        """The probe gone or stuck: ends it, says what it wrote, and the next question starts
        a new one (nothing is asked again)."""
        errors = _text(self.errors) if self.errors else ""
        self.close()
        return ProbeError(f"{text}; its error output: {errors.strip()[-600:]!r}")

    def _read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.server.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.server.stdout.fileno(), 65536)
            if not chunk:
                return ""
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("utf-8", errors="replace").rstrip("\r")

    def _run(self, *args, accept=(0,)):
        """The probe's answer (JSON). Raises ProbeError when it did not answer in full: no
        header line naming the command, no end line, an exit code it does not give for an
        answer, or output that is not JSON."""
        question = " ".join(str(a) for a in args)
        if not self.server or self.server.poll() is not None:
            self._start()
        try:
            self.server.stdin.write((question + "\n").encode())
            self.server.stdin.flush()
        except OSError as error:
            raise self._failed(f"the window probe could not be asked '{question}': {error}") from None
        limit = time_factor.scaled(self.TIMEOUT)
        deadline = time.monotonic() + limit
        lines = []
        while True:
            line = self._read_line(deadline)
            if line is None:
                raise self._failed(f"the window probe gave no (whole) answer to '{question}' within {limit:.0f} s: "
                                   f"{lines[:3]!r}")
            if line == "":
                code = self.server.wait()
                raise self._failed(f"the window probe ended (exit code {code}) while answering '{question}': "
                                   f"{lines[:3]!r}")
            if line.startswith("window_probe end "):
                code = int(line.split()[-1])
                break
            lines.append(line)
        if not lines or lines[0].strip() != f"window_probe {args[0]}" or code not in accept:
            raise ProbeError(f"the window probe failed on '{question}' (exit code {code}): {lines[:3]!r}")
        body = "\n".join(lines[1:])
        try:
            return json.loads(body)
        except ValueError:
            raise ProbeError(f"the window probe's answer to '{question}' is not JSON: {body.strip()[:300]!r}") from None

    def top_level(self):
        """Visible top-level windows (and the program's main window), front first."""
        return self._run("windows")

    def children(self, hwnd):
        return self._run("children", hwnd)

    def tabs(self, hwnd):
        """The captions of a tab control's tabs, asked of the control itself."""
        return self._run("tabs", hwnd)

    def window_at(self, x, y):
        return self._run("at", x, y)

    def process(self, pid):
        return self._run("process", pid)

    def windows_of(self, pid):
        """Every window of a process, top-level and child, hidden ones too, front first."""
        return self._run("windows_of", pid)

    def handle_names(self, pid, kind):
        """{name: count} of the process's handles of one type (a registry key's path...)."""
        return self._run("names", pid, kind)

    def terminate(self, pid):
        """Ends the process as another program's TerminateProcess does, and waits until it has
        ended."""
        return self._run("terminate", pid)

    def make_foreground(self, hwnd):
        """SetForegroundWindow from this other process; answers {made, foreground}."""
        return self._run("foreground", hwnd, accept=(0, 1))

    def post(self, hwnd, message, wparam, lparam):
        return self._run("post", hwnd, message, wparam, lparam, accept=(0, 1))
