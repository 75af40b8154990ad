"""The verbs of a recording cut off by the death of its process and of "Repair Avi...", mixed
into Steps (steps.py): the process killed from outside, the file it left, the repair asked for
through the File menu and its open dialog, and the box that tells how it went."""
import hashlib
import os
import re
import subprocess
import sys
import time

from .tolvi import DriverError, expect, ok, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
AVI_CHECK = os.path.join(HERE, "..", "..", "support", "avi_check.py")
PROGRESS_CLASS = "TolviProgressWindow"
# What a recording killed from outside may lack on the disk: at most its last second. The
# multiplexer writes a picture once the sound has reached its time, and the program asks for
# sound buffers of a tenth of a second: the sound being filled, the pictures waiting for it and
# what the disk had not taken yet go with the process (0.3 s seen on a loaded machine).
HELD_AT_KILL = 1.0


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return os.path.getsize(path), digest.hexdigest()


def seconds_in(status):
    """The time a status line shows ("Time:h:m:s:ms"), in seconds, or None."""
    found = re.search(r"Time:(\d+):(\d+):(\d+):(\d+)", status)
    if not found:
        return None
    hours, minutes, seconds, milliseconds = map(int, found.groups())
    return hours * 3600 + minutes * 60 + seconds + milliseconds / 1000


class RepairSteps:
    def _status_seconds(self):
        """The time in the status line (the graph's running time), in seconds, or None."""
        return seconds_in(self.tolvi.status_text())

    def status_time_reaches(self, seconds):
        """The status line's time reaches seconds: while recording, the recording has run that
        long."""
        reached = wait_until(lambda: (lambda t: t if t is not None and t >= seconds else None)(self._status_seconds()),
                             seconds + 10, f"the status line's time to reach {seconds} s")
        ok(f"the status line's time is {reached:.3f} s")

    def killed_from_outside(self):
        """Ends the program's process from outside while it records, as TerminateProcess does:
        nothing in the process runs its ending. It is done as soon as the status line shows its
        next time (set each second from the graph's position), so that the time read is how
        long the recording had run when it was killed, within the probe's two answers."""
        before = self.tolvi.status_text()
        fresh = wait_until(lambda: (lambda t: t if t != before else None)(self.tolvi.status_text()), 5,
                           "the status line's next time", interval=0.01)
        seen = time.monotonic()
        self.tolvi.terminate()
        took = time.monotonic() - seen
        self.recorded_before_kill = seconds_in(fresh)
        if self.recorded_before_kill is None:
            raise DriverError(f"no time in the status line {fresh!r}")
        self.tolvi.wait_for_exit(20)
        ok(f"the process was killed at {self.recorded_before_kill:.3f} s of recording ({fresh!r}; the probe took "
           f"{took * 1000:.0f} ms to end it)")

    def file_incomplete(self, name):
        """The file a killed recording left: the AVI checker fails it (its sizes were never
        written). Its size and bytes' hash are kept for file_unchanged."""
        path = self.file(name)
        expect(os.path.exists(path), f"{name} exists")
        with open(path, "rb") as f:
            header = f.read(12)
        out = subprocess.run([sys.executable, AVI_CHECK, path], capture_output=True, text=True)
        failures = [line for line in out.stdout.splitlines() if line.startswith("FAIL")]
        expect(out.returncode != 0, f"the AVI checker fails {name} (RIFF size {int.from_bytes(header[4:8], 'little')}; "
                                    f"{'; '.join(failures[:3])[:300]})")
        self.digests = getattr(self, "digests", {})
        self.digests[name] = file_digest(path)
        ok(f"{name}: {self.digests[name][0]} bytes, sha256 {self.digests[name][1][:16]}...")
        # ffmpeg finds the pictures by walking the chunks, without headers or index.
        count = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                "stream=nb_read_packets", "-of", "csv=p=0", path], capture_output=True, text=True)
        expect(count.returncode == 0 and count.stdout.strip().isdigit(),
               f"ffprobe finds {count.stdout.strip() or 'no'} pictures in {name} {count.stderr.strip()[:200]}")
        self.pictures_on_disk = int(count.stdout.strip())

    def file_unchanged(self, name):
        """The file has the size and the bytes' hash file_incomplete read."""
        now = file_digest(self.file(name))
        expect(now == self.digests[name], f"{name} is untouched: {now[0]} bytes, sha256 {now[1][:16]}... "
                                          f"(before: {self.digests[name][0]} bytes, {self.digests[name][1][:16]}...)")

    def text_file(self, name):
        with open(self.file(name), "w") as f:
            f.write("Notes, not a recording.\n")
        ok(f"{name} written")

    def repair(self, name, pattern):
        """File > Repair Avi..., and the file's path typed into the open dialog. The box that
        tells the outcome (its text read from its window) says pattern; by then the progress
        window is gone (while it was seen, the main window owned it). The box is closed with
        Return."""
        path = self.file(name)
        self.tolvi.menu("File", "Repair Avi...")
        self.tolvi.open_file(path)
        main = self.tolvi.main()["hwnd"]
        progress_seen = []
        textless = []

        def box():
            windows = self.tolvi.probe.top_level()
            progress = [w for w in windows if w["class"] == PROGRESS_CLASS and w["pid"] == self.tolvi.pid]
            progress_seen.extend(progress)
            boxes = [w for w in windows if w["class"] == "#32770" and w["pid"] == self.tolvi.pid and w["visible"]
                     and w["title"] == "Tolvi1.0"]
            textless[:] = [w["hwnd"] for w in boxes if not w["texts"]]
            boxes = [w for w in boxes if w["texts"]]
            return (boxes[0], progress) if boxes else None
        started = time.monotonic()
        found, progress_left = wait_until(box, 30, f"the box (with its text) telling how the repair of {name} went",
                                          explain=lambda: f"boxes shown without a text: {textless or 'none'}")
        took = time.monotonic() - started
        self.screenshot("repair-" + re.sub(r"[^a-z]+", "-", name.lower()).strip("-"), window_only=False)
        text = " ".join(found["texts"])
        expect(re.search(pattern, text) is not None, f"after {took:.1f} s the box says {text!r}")
        expect(not progress_left, "the progress window is gone while the box is shown")
        owners = {w["owner"] for w in progress_seen}
        expect(owners <= {main}, f"the progress window was seen {len(progress_seen)} times, owned by the main window"
                                 f" ({owners or 'not seen'})")
        self.tolvi.dismiss(found)

    def recording_up_to_kill(self, name, *checks):
        """file_ok for the repaired copy of a killed recording: it holds every picture that
        ffmpeg finds in the incomplete file, and its picture and sound each last as long as
        the recording had run when it was killed, less at most what was held then
        (HELD_AT_KILL)."""
        least = f"{self.recorded_before_kill - HELD_AT_KILL:.3f}"
        self.file_ok(name, *checks, "--min-frames", str(self.pictures_on_disk), "--min-duration", least,
                     "--min-audio-duration", least)
