"""The verbs of a recording paused and resumed through the File menu, mixed into Steps
(steps.py): the picks, each timed as it is done, the caption the item reads while paused, and
the file checked against the time recorded less the time paused."""
import time

from . import desktop
from .tolvi import FILE_MENU, PAUSE, RESUME, expect, ok


class PauseSteps:
    def pause_recording(self):
        """File > Pause Capture Avi; the time it was picked is kept for the file's check."""
        self.tolvi.menu("File", PAUSE)
        self.paused_at = time.monotonic()
        ok(f"picked File > {PAUSE}")

    def resume_recording(self):
        """File > Resume Capture Avi (the same item while paused), ending the pause begun last."""
        self.tolvi.menu("File", RESUME)
        self.pauses.append(time.monotonic() - self.paused_at)
        self.paused_at = None
        self.resumes += 1
        ok(f"picked File > {RESUME} after a pause of {self.pauses[-1]:.2f} s")

    def stop_recording(self):
        """File > Stop Capture Avi; a pause going on ends there."""
        self.tolvi.menu("File", "Stop Capture Avi")
        self.stopped_at = time.monotonic()
        if self.paused_at is not None:
            self.pauses.append(self.stopped_at - self.paused_at)
            self.paused_at = None
        ok("picked File > Stop Capture Avi")

    def pause_item_reads(self, caption):
        """The File menu, read from a screenshot: the pause's item reads caption."""
        popup = self.tolvi.open_menu("File")[0]
        items = desktop.read_menu(popup["rect"])
        self.screenshot("menu-file-" + caption.split()[0].lower())
        self.tolvi.close_menus()
        index = FILE_MENU.index(PAUSE)
        read = items[index][0] if index < len(items) else None
        expect(read == caption, f"the File menu's item after Stop Capture Avi reads {caption!r} (read: {items})")

    def paused_file_ok(self, name, *checks):
        """The recording checked whole (file_ok) as one that lasts the time from its start to
        its stop less its pauses (within a second: when the program's graph starts and stops is
        not seen from outside) and whose frame numbers jump forward at each resume."""
        recorded = self.stopped_at - self.recording_since
        plays = recorded - sum(self.pauses)
        ok(f"recorded {recorded:.2f} s with pauses of {', '.join(f'{p:.2f}' for p in self.pauses)} s: "
           f"the file should play {plays:.2f} s")
        self.file_ok(name, *checks, "--pauses", str(self.resumes), "--duration", f"{plays:.3f}",
                     "--duration-tolerance", "1")
