"""The verbs of the scenarios: each step is a tuple (verb, arguments...), done by the method of
the same name. Checks print "ok: ..." and raise DriverError when they fail."""
import json
import os
import re
import subprocess
import sys
import time

import time_factor
from window_probe_client import (LWA_ALPHA, WS_CAPTION, WS_EX_LAYERED, WS_EX_TOPMOST, WS_EX_TRANSPARENT,
                                 run_windows_program, windows_path)

from . import desktop
from .desktop_steps import DesktopSteps
from .pause_steps import PauseSteps
from .meter_steps import MeterSteps
from .repair_steps import RepairSteps, file_digest
from .settings_steps import SettingsSteps
from .mp4_steps import Mp4Steps
from .tolvi import CONTEXT_MENU, FILE_MENU, WS_DISABLED, DriverError, Skipped, Tolvi, expect, ok, wait_until

WM_HSCROLL = 0x0114
SB_PAGERIGHT = 3

PAGE = 4096
# The pages that high-water marks may add to private memory over a stretch of rounds (figures_flat).
HIGH_WATER_PAGES = 8
# How often private memory is read for one figure (the least counts).
PRIVATE_READINGS = 10
# The largest single step of private memory between two rounds that is taken for a high-water
# mark rather than what the round left behind: on a loaded machine, with more pictures under way
# at once than ever before, a heap rose once by 0.95 to 1.2 MB (a 640 x 480 picture is 900 KB) and
# kept its pages. Two such pictures; it is allowed once over a stretch of rounds.
HIGH_WATER_STEP = 2 * 640 * 480 * 3

HERE = os.path.dirname(os.path.abspath(__file__))
AVI_CHECK = os.path.join(HERE, "..", "..", "support", "avi_check.py")


def linux_private_bytes(pid):
    """Private memory of a Wine process: its anonymous pages, in memory and in swap (what it
    allocated; not the private pages of mapped files, which come and go with the page cache)."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, value = line.partition(":")
            if name in ("Anonymous", "Swap"):
                total += int(value.split()[0]) * 1024
    return total


def least_private_bytes(pid, readings):
    """The least of a few readings of the process's anonymous pages, by mapping and added up as
    figures_at reads them, a fifth of a second apart: a picture's buffers come and go while the
    preview runs."""
    least = None
    for reading in range(readings):
        if reading:
            time.sleep(0.2)
        private = sum(linux_anonymous_mappings(pid).values())
        least = private if least is None else min(least, private)
    return least


def linux_anonymous_mappings(pid):
    """The process's anonymous pages (in memory and in swap) by mapping: {"start-end name": bytes}.
    Beside linux_private_bytes, it tells which region a growth is in (a heap, a thread's stack,
    a module's data)."""
    mappings, current = {}, None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            head = line.split(None, 5)
            if re.match(r"^[0-9a-f]+-[0-9a-f]+$", head[0]):
                current = f"{head[0]} {head[5].strip() if len(head) > 5 else ''}".strip()
            elif current and head[0] in ("Anonymous:", "Swap:"):
                mappings[current] = mappings.get(current, 0) + int(head[1]) * 1024
    return {name: size for name, size in mappings.items() if size}


def avi_closed(path):
    """True when the file is a whole chain of RIFF lists (the writer fills in their sizes when
    it closes the file)."""
    try:
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            position = 0
            while position < size:
                f.seek(position)
                header = f.read(12)
                if len(header) < 12 or header[:4] != b"RIFF" or header[8:12] not in (b"AVI ", b"AVIX"):
                    return False
                length = int.from_bytes(header[4:8], "little")
                if length == 0:
                    return False
                position += 8 + length + (length & 1)
            return position == size and size > 0
    except OSError:
        return False


class Steps(DesktopSteps, RepairSteps, PauseSteps, MeterSteps, SettingsSteps, Mp4Steps):
    def __init__(self, bin_dir, work_dir, shots_dir, package_dir=None):
        self.tolvi = Tolvi(bin_dir, work_dir, package_dir)
        self.work_dir = work_dir
        self.shots_dir = shots_dir
        self.figures = {}
        self.mounts = []
        self.drive_links = []
        self.helpers = []
        self.recording_since = None
        self.rounds = 0
        self.private_after_round = {}  # round number: the process's private memory after it
        self.picture_window_at_pick = None  # the window the picture was drawn in at the last menu pick
        self.paused_at = None  # when the recording's pause going on was picked
        self.pauses = []  # the recording's pauses, in seconds
        self.resumes = 0
        self.stopped_at = None

    def file(self, name):
        """A file of the work folder by its name, or by the label keyed_file gave it."""
        name = getattr(self, "keyed", {}).get(name, name)
        return name if os.path.isabs(name) else os.path.join(self.work_dir, name)

    def cleanup(self):
        self.tolvi.kill()
        self.tolvi.probe.close()
        self.forget_settings()  # the next scenario starts without settings
        self.restore_encoders()
        for helper in self.helpers:
            if helper.poll() is None:
                helper.kill()
        for link in self.drive_links:
            if os.path.islink(link):
                os.remove(link)
        for mount in reversed(self.mounts):
            subprocess.run(["umount", "-l", mount], capture_output=True)

    # --- set-up ------------------------------------------------------------------------------

    def devices(self, set_name):
        self.tolvi.devices_tool("register", set_name)
        ok(f"device set {set_name} registered")

    def start(self):
        window = self.tolvi.start()
        ok(f"the window {window['title']} is on the screen (process {window['pid']})")

    def needs_root(self):
        if os.geteuid() != 0:
            raise Skipped("mounting a drive of its own needs root")

    def mount(self, folder, options):
        """A tmpfs of its own at folder (read-only, or small enough to fill)."""
        self.needs_root()
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tolvi-e2e", folder], check=True)
        self.mounts.append(folder)
        ok(f"tmpfs ({options}) mounted at {folder}")

    def read_only_folder(self, name):
        self.mount(self.file(name), "ro,size=1m")

    def small_drive(self, letter, megabytes):
        """A small drive of its own, mapped into the Wine prefix as letter:."""
        folder = self.file(f"drive-{letter}")
        self.mount(folder, f"size={megabytes}m")
        link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", f"{letter}:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(folder, link)
        self.drive_links.append(link)
        ok(f"drive {letter.upper()}: is {megabytes} MB")

    def window_beneath(self):
        """Another program's window under the middle of Tolvi's picture."""
        self.helpers.append(subprocess.Popen([self.tolvi.wine, "notepad"], stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, cwd=self.work_dir))
        note = wait_until(lambda: next((w for w in self.tolvi.probe.top_level() if w["class"] == "Notepad"), None), 30,
                          "Notepad")
        # Dragged by its caption off Wine's tray window in the top left corner, still under
        # the middle of the screen where Tolvi opens.
        left, top, right, _ = note["rect"]
        desktop.press_and_drag((left + right) // 2, top + 10, (left + right) // 2 + 100, top + 70)
        note = wait_until(lambda: next((w for w in self.tolvi.probe.top_level() if w["class"] == "Notepad" and
                                        w["rect"][1] >= top + 50), None), 10, "Notepad to move")
        ok(f"Notepad is on the screen at {note['rect']}")

    # --- input -------------------------------------------------------------------------------

    def menu(self, top, item):
        self.picture_window_at_pick = self.tolvi.picture_window()
        self.tolvi.menu(top, item)
        ok(f"picked {top} > {item}")

    def context(self, *path):
        self.tolvi.context_menu(*path)
        ok("picked " + " > ".join(path) + " in the context menu")

    def tray(self, *path):
        self.tolvi.tray_menu(*path)
        ok("picked " + " > ".join(path) + " in the tray icon's menu")

    def tray_double_click(self):
        position = self.tolvi.tray_icon_position()
        if not position:
            raise DriverError("no system tray on the screen")
        self.tolvi.focus_tray()
        desktop.move_mouse(*position)
        desktop.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        ok("double click on the tray icon")

    def keys(self, *names):
        self.tolvi.focus()
        desktop.keys(*names)
        ok("pressed " + " ".join(names))

    def wait(self, seconds):
        """Lets seconds pass (a duration the scenario means, never a stand-in for a condition)."""
        time.sleep(seconds)

    def record(self, name):
        """File > Start Capture Avi, and the file's name typed into the save dialog."""
        path = self.file(name)
        self.tolvi.menu("File", "Start Capture Avi")
        self.tolvi.save_as(path)
        self.recording_since = time.monotonic()
        ok(f"recording to {windows_path(path)}")

    def compression(self, choice):
        """File > Compression > choice ("None", "MJPEG", or an installed compressor's position
        from 0 among all the entries)."""
        from driver.tolvi import COMPRESSION_MENU
        index = COMPRESSION_MENU.index(choice) if choice in COMPRESSION_MENU else int(choice)
        self.tolvi.file_submenu("Compression", index)
        ok(f"picked File > Compression > {choice}")

    def save_picture(self, name):
        """File > Save Picture..., and the file's name typed into the save dialog."""
        path = self.file(name)
        self.tolvi.menu("File", "Save Picture...")
        self.tolvi.save_as(path)
        ok(f"saving the picture to {windows_path(path)}")

    def save_picture_unavailable(self):
        """File > Save Picture... picked while it is disabled: no save dialog comes (watched
        for two seconds, as no_error_box watches)."""
        self.tolvi.open_menu("File")
        desktop.keys(*["Down"] * FILE_MENU.index("Save Picture..."), "Return")
        if self.tolvi.open_popups():
            self.tolvi.close_menus()  # a disabled item leaves the menu open
        end = time.monotonic() + 2
        while time.monotonic() <= end:
            dialogs = [d for d in self.tolvi.dialogs() if d["title"] == "Save As"]
            if dialogs:
                self.tolvi.focus(dialogs[0])
                desktop.keys("Escape")
                raise DriverError("Save Picture... opened the save dialog while nothing previews")
            time.sleep(0.25)
        ok("Save Picture... does nothing while nothing previews")

    def until_recorded(self, seconds):
        """Lets the last recording run until seconds have passed since its save dialog closed
        (a duration: how long the scenario records)."""
        time.sleep(max(0.0, self.recording_since + seconds - time.monotonic()))

    def resize_by(self, dx, dy):
        """Drags the lower right corner of the window's frame by (dx, dy): the window is that
        much larger."""
        before = self.tolvi.main()["rect"]
        left, top, right, bottom = before
        self.tolvi.focus()
        desktop.press_and_drag(right - 2, bottom - 2, right - 2 + dx, bottom - 2 + dy)

        # The window follows the drag's moves one after another: its size is taken once it has
        # grown by the drag (or has stopped short of it when the wait ends).
        def grown_by():
            rect = self.tolvi.main()["rect"]
            return (rect[2] - rect[0] - (right - left), rect[3] - rect[1] - (bottom - top))

        def grown_enough():
            grown = grown_by()
            return grown if abs(grown[0] - dx) <= 4 and abs(grown[1] - dy) <= 4 else None

        try:
            grown = wait_until(grown_enough, 5, "the window to grow by the drag of its corner")
        except DriverError:
            grown = grown_by()
        expect(abs(grown[0] - dx) <= 4 and abs(grown[1] - dy) <= 4, f"dragging the corner grew the window by {grown}")

    def close_box(self):
        left, top, right, _ = self.tolvi.main()["rect"]
        self.tolvi.focus()
        desktop.click(right - 14, top + 12)
        ok("clicked the close box")

    def drag_picture(self, dx, dy):
        before = self.tolvi.main()["rect"]
        left, top, right, bottom = self.tolvi.picture_rect()
        x, y = (left + right) // 2, (top + bottom) // 2
        desktop.press_and_drag(x, y, x + dx, y + dy)

        # The window follows the drag's moves one after another: its place is taken once it has
        # moved by the drag (or has stopped short of it when the wait ends).
        def moved_by():
            rect = self.tolvi.main()["rect"]
            return (rect[0] - before[0], rect[1] - before[1])

        def moved_enough():
            moved = moved_by()
            return moved if abs(moved[0] - dx) <= 4 and abs(moved[1] - dy) <= 4 else None

        try:
            moved = wait_until(moved_enough, 5, "the window to move by the drag of its picture")
        except DriverError:
            moved = moved_by()
        expect(abs(moved[0] - dx) <= 4 and abs(moved[1] - dy) <= 4, f"dragging the picture moved the window by {moved}")

    # --- the keyboard alone -------------------------------------------------------------------

    def _one_open_menu(self, what):
        menus = wait_until(self.tolvi.open_popups, 5, what)
        expect(len(menus) == 1, f"{what}: one menu is open ({len(menus)})")
        return menus[0]

    def keyboard_context(self, key, *path):
        """With the keyboard on the main window, asks for the context menu with key
        (shift+F10 or Menu): it opens at the picture's top left corner; the items of the
        path are then picked with the arrow keys and Return."""
        self.tolvi.focus()
        desktop.keys(key)
        menu = self._one_open_menu(f"the context menu to open on {key}")
        left, top, _, _ = self.tolvi.picture_rect()
        expect(tuple(menu["rect"][:2]) == (left, top),
               f"{key} opened the context menu at {tuple(menu['rect'][:2])}, the picture's corner ({left}, {top})")
        entries = CONTEXT_MENU
        for depth, caption in enumerate(path):
            names = [name for name, _ in entries]
            index = names.index(caption)
            # A fresh menu highlights nothing; a submenu opened with Right highlights its first
            # item.
            desktop.keys(*["Down"] * (index + (1 if depth == 0 else 0)))
            if depth + 1 < len(path):
                desktop.keys("Right")
                entries = [(name, None) for name in entries[index][1]]
        desktop.keys("Return")
        wait_until(lambda: not self.tolvi.open_popups(), 5, "the context menu to close")
        ok("picked " + " > ".join(path) + f" in the context menu opened with {key}")

    def keyboard_context_typed(self, key, submenu, characters):
        """With the keyboard on the main window, opens the context menu with key, goes into
        its submenu with the arrows and types characters there: the item whose caption the
        character starts runs and the menu closes."""
        self.tolvi.focus()
        desktop.keys(key)
        self._one_open_menu(f"the context menu to open on {key}")
        names = [name for name, _ in CONTEXT_MENU]
        desktop.keys(*["Down"] * (names.index(submenu) + 1), "Right")
        desktop.type_text(characters)
        wait_until(lambda: not self.tolvi.open_popups(), 5, f"the context menu to close after {characters!r}")
        ok(f"typed {characters!r} in {submenu} of the context menu opened with {key}")

    def menu_bar_letter(self, letter, top):
        """F10, then a letter typed: the menu of the menu bar that it starts opens. It is the
        same menu, at the same place and looking the same, as the one F10 and the arrows open."""
        self.tolvi.focus()
        desktop.keys("F10", letter)
        menu = self._one_open_menu(f"a menu to open on F10, {letter}")
        # The probe sees the menu's window before its items are drawn.
        typed = desktop.grab_when_still(menu["rect"], what=f"the menu opened by F10, {letter}")
        self.screenshot(f"menu-bar-letter-{letter}")
        self.tolvi.close_menus()
        wait_until(lambda: not self.tolvi.open_popups(), 5, "the menu to close")
        reference = self.tolvi.open_menu(top)[0]
        walked = desktop.grab_when_still(reference["rect"], what=f"the {top} menu")
        self.tolvi.close_menus()
        expect(menu["rect"] == reference["rect"] and typed.rgb == walked.rgb,
               f"F10, {letter} opened the {top} menu: at {menu['rect']}, where F10 and the arrows open it "
               f"({reference['rect']}), with the same items")

    # --- checks ------------------------------------------------------------------------------

    def picture_moves(self):
        self.tolvi.picture_moves(timeout=15)
        ok(f"the picture moves (frame {self.tolvi.frame_number()} on the screen)")

    def stays_in_front(self):
        """After a command that ends the preview (a camera picked, Stop Capture Avi): once the
        window the picture was drawn in is gone from the program, the program's window is still
        the foreground window; the activation has not passed to another program's window on
        the way. The driver gives no focus here: a user who picked from the menu has not
        clicked since."""
        gone = self.picture_window_at_pick
        if not gone:
            raise DriverError("stays_in_front follows a menu pick made while the picture was shown")
        pid = self.tolvi.pid
        wait_until(lambda: not any(w["hwnd"] == gone for w in self.tolvi.probe.windows_of(pid)), 10,
                   f"the window the picture was drawn in ({gone}) to be gone")
        front = next((w for w in self.tolvi.probe.top_level() if w["foreground"]), None)
        expect(front is not None and front["hwnd"] == self.tolvi.main()["hwnd"],
               f"the program's window is still in front (the foreground window is "
               f"{front and (front['class'], front['title'])})")

    def picture_reads(self, mirrored, turned=0, flipped=False):
        """The camera's frame number on the screen, read left to right (or right to left for a
        mirrored picture; where a picture flipped and turned clockwise by turned degrees puts
        it), grows, and by no more than the frames of the time between the two readings: read
        the wrong way round, the fast low bits would be the high ones and the number would leap
        by thousands."""
        way = ("right to left" if mirrored else "left to right") + (f", turned by {turned}" if turned else "") + (
            ", flipped" if flipped else "")
        first = wait_until(lambda: self.tolvi.frame_number(mirrored, turned, flipped), 10, f"a frame number read {way}")
        taken = time.monotonic()
        later = wait_until(
            lambda: (lambda n: n if n and n > first else None)(self.tolvi.frame_number(mirrored, turned, flipped)), 10,
            f"the frame number read {way} to grow from {first}")
        allowed = 30 * (time.monotonic() - taken) + 60
        expect(later - first <= allowed,
               f"read {way}, the picture moves: frame {first}, then {later} (at most {allowed:.0f} later)")

    def picture_file_ok(self, name, width, height, mirrored=False, turned=0, flipped=False):
        """The saved picture, read from Linux by ImageMagick: a PNG at the camera's size whose
        frame number reads left to right (as the camera sees it; where a picture flipped and
        turned clockwise by turned degrees puts it)."""
        path = self.file(name)
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10, f"{name} to be written")

        def decoded():
            out = subprocess.run(["identify", "-format", "%m %w %h", path], capture_output=True, text=True)
            return out.stdout.split() if out.returncode == 0 else None

        kind, w, h = wait_until(decoded, 10, f"{name} to be a readable picture")
        expect((kind, int(w), int(h)) == ("PNG", width, height), f"{name} is a {kind} of {w} x {h}")
        rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        number = desktop.Image(width, height, rgb[: width * height * 3]).frame_number(mirrored, turned, flipped)
        expect(number is not None, f"{name} shows frame {number}, read left to right"
               + (f" once turned back by {turned}" if turned else "") + (" and flipped back" if flipped else ""))

    def status_has(self, pattern):
        text = wait_until(lambda: (lambda t: t if re.search(pattern, t) else None)(self.tolvi.status_text()), 10,
                          f"the status line to show {pattern!r}")
        ok(f"the status line reads {text!r}")

    def status_lacks(self, pattern, seconds=2.5):
        """The status line comes to lack pattern (it is redrawn each second: within 5 s), and
        then does not show it again, read again and again for seconds (more than two ticks
        of its timer, which come later on a loaded machine: a line that is still being changed
        would show it)."""
        wait_until(lambda: not re.search(pattern, self.tolvi.status_text()), 5,
                   f"the status line to lose {pattern!r}")
        end = time.monotonic() + time_factor.scaled(seconds)
        readings = []
        while True:
            readings.append(self.tolvi.status_text())
            if re.search(pattern, readings[-1]):
                raise DriverError(f"the status line reads {readings[-1]!r}: it shows {pattern!r} again")
            if time.monotonic() > end:
                break
        ok(f"the status line shows no {pattern!r} for {seconds} s (read {len(readings)} times, last {readings[-1]!r})")

    def status_time_advances(self):
        """The time in the status line, read twice two seconds apart, has advanced by what
        passed between the two readings: the line is alive, not frozen, and counts in seconds.
        The line is set each second, so what it says lags the graph's time by up to a second (a
        tick a little late under load: half a second more is allowed)."""
        lag = 1.5
        readings = []
        for pause in (0, 2):
            time.sleep(pause)  # the interval the check is about
            started = time.monotonic()
            text = self.tolvi.status_text()
            ended = time.monotonic()
            found = re.search(r"Time:(\d+):(\d+):(\d+):(\d+)", text)
            if not found:
                raise DriverError(f"no time in the status line {text!r}")
            hours, minutes, seconds, milliseconds = map(int, found.groups())
            readings.append((text, hours * 3600 + minutes * 60 + seconds + milliseconds / 1000, started, ended))
        (first_text, first, first_started, first_ended), (second_text, second, second_started, second_ended) = readings
        least, most = second_started - first_ended - lag, second_ended - first_started + lag
        expect(least <= second - first <= most,
               f"the status line's time advanced by {second - first:.3f} s between readings "
               f"{second_started - first_ended:.2f} to {second_ended - first_started:.2f} s apart "
               f"(allowed {least:.2f} to {most:.2f} s: {first_text!r}, then {second_text!r})")

    def menu_lists(self, top, *captions):
        """Opens a menu of the menu bar, reads its items from a screenshot and closes it: the
        captions in this order, the first checked and no other."""
        popup = self.tolvi.open_menu(top)[0]
        items = desktop.read_menu(popup["rect"])
        self.screenshot(f"menu-{top.lower().replace(' ', '-')}")
        self.tolvi.close_menus()
        expect([text for text, _ in items] == list(captions), f"the {top} menu lists {captions} (read: {items})")
        expect([checked for _, checked in items] == [True] + [False] * (len(items) - 1),
               f"the first item of {top} is checked, no other")

    def _state(self):
        w = self.tolvi.main()
        return {
            "visible": w["visible"],
            "alpha": w["layered_alpha"] if (w["exstyle"] & WS_EX_LAYERED) and (w["layered_flags"] & LWA_ALPHA) else None,
            "click_through": bool(w["exstyle"] & WS_EX_TRANSPARENT),
            "topmost": bool(w["exstyle"] & WS_EX_TOPMOST),
            "menu": w["has_menu"],
            "caption": bool(w["style"] & WS_CAPTION),
            "size": (w["rect"][2] - w["rect"][0], w["rect"][3] - w["rect"][1]),
            "client_size": (w["client"][2] - w["client"][0], w["client"][3] - w["client"][1]),
        }

    def _state_becomes(self, expected, timeout=5):
        """Waits (up to timeout) for the main window's state to be as expected; fails naming
        what differs."""
        started = time.monotonic()
        end = started + time_factor.scaled(timeout)
        while True:
            actual = self._state()
            wrong = {key: actual[key] for key, value in expected.items() if actual[key] != value}
            if not wrong:
                time_factor.note_if_slow("the window's state", started, timeout)
                for key, value in expected.items():
                    ok(f"window {key} is {value}")
                return
            if time.monotonic() > end:
                raise DriverError(f"after {time.monotonic() - started:.1f} s the window's {', '.join(f'{k} is {v}' for k, v in wrong.items())}"
                                  f" (expected {', '.join(f'{k} {expected[k]}' for k in wrong)})")
            time.sleep(0.25)

    def window(self, **expected):
        """The main window's state becomes: alpha (0-255, None = not layered), click_through,
        topmost, menu bar, caption, visible."""
        self._state_becomes(expected)

    def size(self, width, height):
        self._state_becomes({"size": (width, height)})

    def client_size(self, width, height):
        self._state_becomes({"client_size": (width, height)})

    def front_is(self, window_class):
        """The front visible top-level window is of window_class (another program's, e.g.)."""
        front = wait_until(lambda: (lambda w: w if w and w["class"] == window_class else None)(
            next((w for w in self.tolvi.probe.top_level() if w["visible"]), None)), 5,
            f"a {window_class} window in front")
        ok(f"{front['class']} {front['title']!r} is in front")

    def clicks_reach_beneath(self, expected):
        """Clicks the middle of the picture; with click-through on the click lands on the
        window beneath (Notepad comes to the front), otherwise on Tolvi."""
        left, top, right, bottom = self.tolvi.picture_rect()
        x, y = (left + right) // 2, (top + bottom) // 2
        under = self.tolvi.probe.window_at(x, y)
        root = next((w for w in self.tolvi.probe.top_level() if w["hwnd"] == under.get("root")), {})
        wanted = "Notepad" if expected else "TolviForm"
        expect(root.get("class") == wanted, f"the window under the picture is {root.get('class')}")
        desktop.click(x, y)

        def foreground():
            return next((w["class"] for w in self.tolvi.probe.top_level() if w["foreground"]), None)
        seen = []
        wait_until(lambda: seen.append(foreground()) or seen[-1] == wanted, 5,
                   f"the click to bring {wanted} to the foreground (in the foreground: {seen[-1:] or None})")
        ok(f"the click {'reached Notepad' if expected else 'stayed on Tolvi'}: {wanted} is in the foreground")

    # --- the window's shape and the click-through hotkey ---------------------------------------

    def screen_beneath(self):
        """The whole screen before the program starts: what shows where its window is cut away."""
        self.beneath = desktop.grab((0, 0, *desktop.screen_size()))
        ok("the screen beneath taken")

    def shape_is(self, kind):
        """The window's outline is kind ("circle", "rounded" or "rectangle"): in the compact view
        the picture's, in the standard view the whole window's. Where the outline cuts a corner,
        the pointer finds another window there and the screen shows what was beneath before the
        program started; the middle is the program's, and the picture moves there."""
        cut = kind != "rectangle"

        def placement():
            """The main window, its view, and the area outlined in it."""
            main = self.tolvi.main()
            compact = not (main["style"] & WS_CAPTION)
            return main, compact, self.tolvi.picture_rect() if compact else main["rect"]

        def same_place(first, second):
            def place(placed):
                main, _, area = placed
                return main["rect"], main["client"], main["style"], area
            return place(first) == place(second)

        def outline():
            """One reading of the outline: the view, the outlined area, its middle and corners,
            [(holds, check)], and whether the window stayed where it was while it was read."""
            main, compact, area = placed = placement()
            left, top, right, bottom = area
            middle = ((left + right) // 2, (top + bottom) // 2)

            def ours(x, y):
                return self.tolvi.probe.window_at(x, y).get("root") == main["hwnd"]
            corners = [(left + 2, top + 2), (right - 3, top + 2), (left + 2, bottom - 3), (right - 3, bottom - 3)]
            checks = [(ours(*middle), f"the window under the middle {middle} is Tolvi's")]
            checks += [(ours(x, y) != cut, f"the window under the corner ({x}, {y}) is {'not ' if cut else ''}Tolvi's")
                       for x, y in corners]
            if kind == "circle" and compact and right - left > bottom - top + 20:
                checks.append((not ours(left + 2, middle[1]), "beside the circle the pointer finds another window"))
            if kind == "rounded" or not compact:
                checks.append((ours(middle[0], top + 2) and ours(left + 2, middle[1]),
                               "the edges between the corners are Tolvi's"))
            settled = same_place(placed, placement())
            return compact, area, middle, corners, checks, settled

        # A view switch passes through other places and outlines: the size of the new view at
        # the old place (with the old view's outline), then the new place, and sets the new
        # outline last. Each point is asked of the system one after the other, so one reading
        # is taken only as a whole when the window was at the same place and size before and
        # after it: otherwise the place read first (the switch half done) and the points asked
        # later (the switch done) could each hold and the corners be looked for on the screen
        # where the window is no longer. The outline is read until it holds (or the time is
        # up), and then each check is said.
        end = time.monotonic() + time_factor.scaled(5)
        while True:
            compact, (left, top, right, bottom), middle, corners, checks, settled = outline()
            if settled and all(holds for holds, _ in checks):
                break
            if time.monotonic() > end:
                expect(settled, "the window stayed at one place and size while its outline was read")
                break
            time.sleep(0.25)
        for holds, check in checks:
            expect(holds, check)
        if cut:
            # The corners on the screen are what was there before the program started.
            def corners_show_beneath():
                for x, y in corners:
                    patch = desktop.grab((x - 1, y - 1, x + 2, y + 2))
                    for dy in range(3):
                        for dx in range(3):
                            if patch.pixel(dx, dy) != self.beneath.pixel(x - 1 + dx, y - 1 + dy):
                                return False
                return True
            wait_until(corners_show_beneath, 5, "the cut corners to show the screen beneath")
            ok("the cut corners show the screen beneath")
        # The picture moves inside the outline: a strip across the middle, as wide as the outline
        # is there, which the camera's sweeping bar crosses wherever it is (a small patch would
        # miss the bar when a loaded machine shows only a few frames a second).
        inset = max(0, (right - left) - (bottom - top)) // 2 + 8 if kind == "circle" and compact else 8
        strip = (left + inset, middle[1] - 2, right - inset, middle[1] + 2)
        first = desktop.grab(strip).rgb
        wait_until(lambda: desktop.grab(strip).rgb != first, 5, "the picture across the middle to move")
        ok(f"the outline is a {kind}{' (compact view)' if compact else ''}; the picture moves inside it")
        self.screenshot(f"shape-{kind}{'-compact' if compact else ''}", window_only=False)

    def hotkey(self, key="F12"):
        """Ctrl+Alt+key (F12, F9 or F11) pressed, wherever the keyboard's focus is (another
        program's window). The X server keeps Ctrl+Alt and a function key for itself (a switch
        to a virtual terminal) and hands them to no program, so xdotool cannot press them for
        Wine: the keys are pressed as system input from another Windows process, the way the
        keyboard's reach the system."""
        code, output = run_windows_program(
            [os.path.join(self.tolvi.bin_dir, "desktop_double.exe"), "press-hotkey", key], timeout=30)
        expect(code == 0 and "pressed" in output, f"Ctrl+Alt+{key} pressed (desktop_double says {output.strip()!r})")
        if key == "F9":
            self.recording_since = time.monotonic()

    def keyed_file(self, extension, label):
        """The new file a hot key made in the work folder (the last recording's): named by the
        date and time as the save dialog proposes (digits, " (2)" and on where that is taken),
        a name no earlier step saw. The steps after call it label."""
        self.keyed = getattr(self, "keyed", {})
        pattern = re.compile(r"^\d+( \(\d+\))?\." + extension + "$")

        def new():
            names = [n for n in os.listdir(self.work_dir) if pattern.match(n) and n not in self.keyed.values()]
            return names if names else None
        names = wait_until(new, 10, f"a new .{extension} file named by the date and time in {self.work_dir}")
        expect(len(names) == 1, f"one new .{extension} file ({names})")
        self.keyed[label] = names[0]
        ok(f"{label} is {names[0]}")

    def remember_file(self, name):
        """The file's size and the bytes' hash, for file_unchanged."""
        self.digests = getattr(self, "digests", {})
        self.digests[name] = file_digest(self.file(name))
        ok(f"{name}: {self.digests[name][0]} bytes")

    def menu_shows(self, top, *texts):
        """Opens a menu of the menu bar and reads it by OCR: each text stands in it (a key shown
        at the right of its item)."""
        popup = self.tolvi.open_menu(top)[0]
        desktop.grab_when_still(popup["rect"], what=f"the open {top} menu")
        text = desktop.read_text(popup["rect"], single_line=False)
        self.screenshot(f"menu-{top.lower().replace(' ', '-')}-shows", window_only=False)
        self.tolvi.close_menus()
        missing = [t for t in texts if t.replace(" ", "") not in text.replace(" ", "")]
        expect(not missing, f"the {top} menu shows {texts} (read: {text!r})")

    def context_shortcut(self, shown):
        """Opens the context menu on the picture and reads it by OCR: "Ctrl+Alt+F12" stands at
        the right of 鼠标穿透 when shown, nowhere otherwise."""
        left, top, right, bottom = self.tolvi.picture_rect()
        popup = self.tolvi.right_click_for_menu((left + right) // 2, (top + bottom) // 2,
                                                "the context menu to open after a right click on the picture")[0]
        desktop.grab_when_still(popup["rect"], what="the open context menu")
        text = desktop.read_text(popup["rect"], single_line=False)
        self.screenshot("context-shortcut-" + ("shown" if shown else "none"), window_only=False)
        self.tolvi.focus()
        self.tolvi.close_menus()
        found = "F12" in text.replace(" ", "")
        expect(found == shown, f"the context menu {'shows' if shown else 'has no'} Ctrl+Alt+F12 (read: {text!r})")

    def hotkey_held_elsewhere(self):
        """Another program holds Ctrl+Alt+F12 (desktop_double.exe hold-hotkey) before Tolvi starts."""
        self.holder_log = os.path.join(self.work_dir, "hotkey_holder.log")
        output = open(self.holder_log, "wb")
        holder = os.path.abspath(os.path.join(self.tolvi.bin_dir, "desktop_double.exe"))
        self.helpers.append(subprocess.Popen([self.tolvi.wine, holder, "hold-hotkey"], cwd=self.work_dir, stdout=output,
                                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))

        def said():
            with open(self.holder_log, "rb") as log:
                lines = log.read().decode(errors="replace").split()
            return lines[0] if lines else None
        answer = wait_until(said, 30, "the other program to register Ctrl+Alt+F12")
        expect(answer == "held", f"the other program holds Ctrl+Alt+F12 (it says {answer!r})")

    def holder_got_hotkey(self):
        """The other program, not Tolvi, got the press of Ctrl+Alt+F12."""
        def got():
            with open(self.holder_log, "rb") as log:
                return "hotkey" in log.read().decode(errors="replace").split()
        wait_until(got, 5, "the other program to get Ctrl+Alt+F12")
        ok("the other program got Ctrl+Alt+F12")

    def error_box(self, pattern):
        """Exactly one error box, saying pattern; it is answered with Return."""
        box = self.tolvi.wait_for_error()
        text = " ".join(box["texts"])
        self.screenshot("error-" + re.sub(r"[^a-z]+", "-", pattern.lower()).strip("-")[:30], window_only=False)
        expect(re.search(pattern, text) is not None, f"the error box says {text!r}")
        self.tolvi.dismiss(box)
        self.no_error_box(3)

    def error_box_stays(self, pattern):
        """An error box saying pattern, left open: the steps that follow run while it is on
        the screen, until dismiss_error_box."""
        box = self.tolvi.wait_for_error()
        text = " ".join(box["texts"])
        expect(re.search(pattern, text) is not None, f"the error box says {text!r}")
        self.open_error_box = box
        ok("the error box stays open")

    def error_box_still_open(self):
        hwnd = getattr(self, "open_error_box", {}).get("hwnd")
        expect(any(b["hwnd"] == hwnd for b in self.tolvi.error_boxes()), "the error box is still open")

    def dismiss_error_box(self):
        """Closes the box error_box_stays left open; no further box follows."""
        self.error_box_still_open()
        self.tolvi.dismiss(self.open_error_box)
        self.open_error_box = None
        self.no_error_box(3)

    def status_still(self):
        """The status line stands still: the same text after a tick of its timer (which comes
        later on a loaded machine)."""
        before = self.tolvi.status_text()
        time.sleep(time_factor.scaled(1.5))
        after = self.tolvi.status_text()
        expect(before == after, f"the status line stands still ({before!r}, then {after!r})")

    def no_error_box(self, seconds=2):
        """No error box on the screen, nor one coming in the next seconds (watched throughout:
        a box that is said once must not come again)."""
        end = time.monotonic() + seconds
        while True:
            boxes = self.tolvi.error_boxes()
            if boxes:
                raise DriverError(f"an error box: {[b['texts'] for b in boxes]}")
            if time.monotonic() > end:
                break
            time.sleep(0.25)
        ok(f"no (further) error box in {seconds} s")

    def responsive(self):
        """The window answers: a menu opens and closes."""
        self.tolvi.open_menu("File")
        self.tolvi.close_menus()
        ok("the window answers: its File menu opens")

    def fault(self, device, mode):
        self.tolvi.devices_tool("fault", device, mode)
        ok(f"device {device!r}: {mode}")

    def exits(self, timeout=20):
        self.tolvi.wait_for_exit(timeout)
        ok("the program has ended")

    def second_start(self):
        """Starts the program again: the second copy ends, and the first window is in front."""
        first = self.tolvi.main()
        process = self.tolvi.start_process()
        code = process.wait(timeout=time_factor.scaled(60))
        windows = [w for w in self.tolvi.probe.top_level() if w["class"] == "TolviForm" and w["title"] == "Tolvi1.0"]
        expect(len(windows) == 1 and windows[0]["pid"] == first["pid"],
               f"one program window, of the first process (second copy exit code {code})")
        wait_until(lambda: next((w for w in self.tolvi.probe.top_level() if w["visible"]), {}).get("hwnd") == first["hwnd"],
                   5, "the first copy's window to come to the front")
        ok("the first copy's window is in front")

    def file_ok(self, name, *checks):
        """The recorded file, checked whole by the AVI checker (structure, frame numbers,
        sound), then decoded whole by ffmpeg."""
        path = self.file(name)
        expect(os.path.exists(path), f"{name} exists ({os.path.getsize(path) if os.path.exists(path) else 0} bytes)")
        wait_until(lambda: avi_closed(path), 10, f"{name} to be closed (its RIFF sizes written)")
        out = subprocess.run([sys.executable, AVI_CHECK, *checks, path], capture_output=True, text=True)
        print("\n".join("    " + line for line in out.stdout.splitlines()), flush=True)
        expect(out.returncode == 0, f"{name} passes the AVI checker")
        decode = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"], capture_output=True,
                                text=True)
        expect(decode.returncode == 0 and not decode.stderr.strip(),
               f"ffmpeg decodes {name} whole{(': ' + decode.stderr.strip()[:300]) if decode.stderr.strip() else ''}")

    def no_file(self, name):
        expect(not os.path.exists(self.file(name)), f"no {name} was made")

    def figures_at(self, label):
        """The process's resources as seen from outside: Windows handles and windows (Wine
        answers GetGuiResources with 0, so USER objects are counted as the windows, and GDI
        objects are read only where the system gives them), and its private memory, read
        from Linux for the Wine process where Windows' counter answers 0."""
        figures = self._figures_at_rest()
        if not figures["private_bytes"] and self.tolvi.process:
            # The least of a few readings of the mappings (one reading, so that those printed add
            # up to the figure checked): while the picture runs, a frame's buffers come and go
            # (a 640 x 480 picture is 900 KB), and more of them are under way at once on a loaded
            # machine; what a round leaves behind is in every reading.
            readings = []
            for _ in range(PRIVATE_READINGS):
                readings.append(linux_anonymous_mappings(self.tolvi.process.pid))
                time.sleep(0.2)
            totals = [sum(mappings.values()) for mappings in readings]
            figures["mappings"] = readings[totals.index(min(totals))]
            figures["private_bytes"] = min(totals)
            print(f"private memory read {len(totals)} times: " +
                  ", ".join(f"{total / 1048576:.2f}" for total in totals) + " MB", flush=True)
        figures["rounds"] = self.rounds
        figures["key_names"] = self.tolvi.probe.handle_names(self.tolvi.pid, "Key")
        self.figures[label] = figures
        print(f"figures {label}: handles {figures['handles']}, windows {figures['windows']}, GDI {figures['gdi']}, "
              f"USER {figures['user']}, private {figures['private_bytes'] / 1048576:.1f} MB, "
              f"working set {figures['working_set'] / 1048576:.1f} MB", flush=True)

    def _figures_at_rest(self, interval=0.5, timeout=10):
        """The process's figures once its handles of every type and its windows are the same on
        two readings interval seconds apart: the work of a command just done (a graph released,
        a file closed) may still be winding down in a thread of its own, which on a loaded
        machine ends later. A process that does not come to rest within the limit is read as it
        is (and a handle that stays is counted)."""
        started = time.monotonic()
        end = started + time_factor.scaled(timeout)
        last = self.tolvi.probe.process(self.tolvi.pid)
        while True:
            time.sleep(interval)
            figures = self.tolvi.probe.process(self.tolvi.pid)
            if (figures["handle_types"], figures["windows"]) == (last["handle_types"], last["windows"]):
                time_factor.note_if_slow("the process to come to rest", started, 2 * interval)
                return figures
            if time.monotonic() > end:
                print(f"note: the process's handles still changed after {time.monotonic() - started:.1f} s",
                      flush=True)
                return figures
            last = figures

    def _high_water_step(self, a, b):
        """The largest rise of private memory from one round to the next between the readings a
        and b (taken after the rounds a and b counted), as (round, bytes), when it is at most HIGH_WATER_STEP; otherwise None. Each round
        counts with the least reading from it on (what stays is in every later reading; a
        picture's buffers read in one reading are gone in the next). What a round leaves behind
        it leaves in every round, so setting one step apart still finds it."""
        # Read right after each round, the same moment of each (the preview just started again,
        # its buffers not all taken yet): the readings of a and b, at rest, are not among them.
        trace = [(r, self.private_after_round[r]) for r in range(a["rounds"], b["rounds"] + 1)
                 if r in self.private_after_round]
        floor = []
        for round_number, private in reversed(trace):
            floor.insert(0, (round_number, min(private, floor[0][1]) if floor else private))
        print("private memory after each round, the least from then on (KB over the first): " +
              " ".join(f"{(private - floor[0][1]) // 1024}" for _, private in floor), flush=True)
        rises = [(later[0], later[1] - earlier[1]) for earlier, later in zip(floor, floor[1:])]
        if not rises:
            return None
        round_number, size = max(rises, key=lambda rise: rise[1])
        return (round_number, size) if 0 < size <= HIGH_WATER_STEP else None

    def figures_flat(self, first, last, percent_per_round, preview_graphs, recording_graphs, picks, save_dialogs=0):
        """Between two readings: windows, private memory and the handles of every type grow
        by less than percent_per_round for each round between them (private memory: and
        HIGH_WATER_PAGES pages). Wine's own DirectShow
        leaves handles behind that no program can close; graph_floor.exe measures them here
        and now for exactly what one round builds (preview_graphs preview graphs,
        recording_graphs recording graphs with the multiplexer and the file writer, and picks
        camera picks: the devices enumerated, a camera bound, its formats listed, and
        save_dialogs save dialogs answered with a file name), and the program is allowed
        that, for each type
        the floor leaves, and nothing more."""
        a, b = self.figures[first], self.figures[last]
        rounds = b["rounds"] - a["rounds"]
        percent = percent_per_round * rounds
        cycles = 10
        code, output = run_windows_program([os.path.join(self.tolvi.bin_dir, "graph_floor.exe"), cycles,
                                            windows_path(self.work_dir)], timeout=300)
        if code != 0:
            raise DriverError(f"graph_floor failed ({code}): {output}")
        floor = json.loads(output.strip().splitlines()[-1])
        per_round = {}
        for part, count in (("per_preview_graph", preview_graphs), ("per_recording_graph", recording_graphs),
                            ("per_enumeration", picks), ("per_save_dialog", save_dialogs)):
            for kind, left in floor[part].items():
                per_round[kind] = per_round.get(kind, 0.0) + count * max(0.0, left)
        print(f"Wine's floor: per preview graph {floor['per_preview_graph']}, per recording graph "
              f"{floor['per_recording_graph']}, per camera pick {floor['per_enumeration']}, per save dialog "
              f"{floor['per_save_dialog']}; "
              f"per round {per_round}", flush=True)
        failed = []
        for kind in ("windows", "private_bytes"):
            growth = (b[kind] - a[kind]) * 100.0 / a[kind] if a[kind] else 0.0
            # Private memory moves by whole pages, and not only when something is left behind:
            # a heap or a block of thread records whose high-water mark rises (one more thread
            # alive at once than ever before, say) takes pages it keeps for later use. Under
            # Wine such steps came to 12 to 24 KB over twenty rounds (6 pages at most) and 44 KB
            # over eighty, slowing down, in the process's Unix side (the X11 client, Wine's
            # drivers) and its block of thread records (the mappings that moved are printed
            # below). They are allowed as a fixed sum beside the growth per round, which is what
            # a leak adds every round.
            steps = HIGH_WATER_PAGES * PAGE if kind == "private_bytes" else 0
            allowed = percent + (steps * 100.0 / a[kind] if a[kind] else 0.0)
            apart = self._high_water_step(a, b) if kind == "private_bytes" and growth >= allowed else None
            if apart:
                round_number, size = apart
                growth = max(0, b[kind] - a[kind] - size) * 100.0 / a[kind]
                print(f"private memory rose by {size // 1024} KB in round {round_number} alone, the most of any "
                      f"round: set apart as a high-water mark", flush=True)
            print(f"{kind}: {a[kind]} -> {b[kind]} ({growth:+.3f} %{' without that step' if apart else ''}; "
                  f"allowed {allowed:.3f} %"
                  f"{f' = {percent:.3f} % and {HIGH_WATER_PAGES} pages' if steps else ''})", flush=True)
            if growth >= allowed:
                failed.append(kind)
        if "mappings" in a and "mappings" in b:
            moved = {name: b["mappings"].get(name, 0) - a["mappings"].get(name, 0)
                     for name in set(a["mappings"]) | set(b["mappings"])}
            print("anonymous pages that moved, by mapping (KB): " +
                  (", ".join(f"{name}: {size // 1024:+d}" for name, size in sorted(moved.items()) if size) or "none"),
                  flush=True)
        types_a, types_b = a["handle_types"], b["handle_types"]
        for kind in sorted(set(types_a) | set(types_b)):
            was, now = types_a.get(kind, 0), types_b.get(kind, 0)
            # The floor is an average over its cycles: a handle Wine leaves now and then (once
            # in so many pieces) shows in it as a multiple of 1/cycles, or not at all. Its
            # resolution, 1/cycles a piece, is allowed beside it for the types it shows.
            limit = rounds * (per_round[kind] + 1.0 / cycles) if kind in per_round else was * percent / 100.0
            print(f"handles {kind}: {was} -> {now} ({now - was:+d}; allowed {limit:.1f}"
                  f"{' (Wine floor)' if kind in per_round else ''})", flush=True)
            if now - was > limit:
                failed.append(f"{kind} handles")
        print(f"handles in all: {a['handles']} -> {b['handles']} after {rounds} rounds", flush=True)
        grown = {name: b["key_names"][name] - a["key_names"].get(name, 0) for name in b["key_names"]
                 if b["key_names"][name] > a["key_names"].get(name, 0)}
        print("registry keys held more often at the end (path: how many more): " +
              (", ".join(f"{name}: +{count}" for name, count in sorted(grown.items(), key=lambda g: -g[1])) or "none"),
              flush=True)
        expect(not failed, f"windows, memory and handles stayed flat over {rounds} rounds" +
               (f" (not: {', '.join(failed)})" if failed else ""))

    def cycles(self, count, name):
        """count rounds of Stop/Start, a device pick and a recording started and stopped; the
        files are removed as they are made."""
        path = self.file(name)
        for round_number in range(count):
            self.tolvi.menu("File", "Stop")
            self.tolvi.menu("File", "Start")
            self.tolvi.menu("Video", round_number % 2)
            self.tolvi.menu("File", "Start")
            self.tolvi.menu("File", "Start Capture Avi")
            self.tolvi.save_as(path)
            self.tolvi.menu("File", "Stop Capture Avi")
            wait_until(lambda: avi_closed(path), 10, f"the recording of round {round_number + 1} to be closed")
            if self.tolvi.error_boxes():
                raise DriverError(f"an error box in round {round_number + 1}: {self.tolvi.error_boxes()[0]['texts']}")
            os.remove(path)
            self.rounds += 1
            if self.tolvi.process:
                self.private_after_round[self.rounds] = least_private_bytes(self.tolvi.process.pid, 3)
            if (round_number + 1) % 5 == 0:
                private = linux_private_bytes(self.tolvi.process.pid) if self.tolvi.process else 0
                print(f"  {round_number + 1} rounds (private memory {private / 1048576:.1f} MB)", flush=True)
        ok(f"{count} rounds of Stop/Start, device picks and recordings")

    # --- a device's property frame ------------------------------------------------------------

    def property_frame(self, device, page_class, page_title):
        """The property frame "Properties..." opened: a dialog of the program's, modal over the
        main window, captioned with the device's name, showing the page (its window class) under
        a tab that reads page_title."""
        def frame():
            return next((d for d in self.tolvi.dialogs() if device in d["title"]), None)
        self.frame = wait_until(frame, 10, f"a property frame captioned with {device!r}")
        children = self.tolvi.probe.children(self.frame["hwnd"])
        page = next((c for c in children if c["class"] == page_class and c["visible"]), None)
        expect(page is not None, f"the frame shows a {page_class} page (children: {[c['class'] for c in children]})")
        tabs = next((c for c in children if c["class"] == "SysTabControl32"), None)
        expect(tabs is not None, "the frame has tabs")
        captions = self.tolvi.probe.tabs(tabs["hwnd"])
        expect(captions == [page_title], f"the frame's one tab reads {page_title!r} (its tabs: {captions!r})")
        self.frame_children = children
        expect(self.tolvi.main()["style"] & WS_DISABLED, "the main window is disabled under the modal frame")
        self.screenshot("property-frame", window_only=False)
        ok(f"the property frame {self.frame['title']!r} shows the {page_title!r} page")

    def frame_scroll(self, bar_id, pages):
        """Moves a scroll bar of the frame's page pages page-widths to the right, as a click in
        the bar's trough does (the bar's notification to the page)."""
        bar = next((c for c in self.frame_children if c["class"].upper() == "SCROLLBAR" and c["id"] == bar_id), None)
        expect(bar is not None, f"the page has the scroll bar {bar_id}")
        for _ in range(pages):
            self.tolvi.probe.post(bar["parent"], WM_HSCROLL, SB_PAGERIGHT, bar["hwnd"])
        ok(f"scroll bar {bar_id} moved {pages} pages right")

    def _picture_level(self):
        """The mean level of the picture below the frame number's band, leaving out what the
        property frame covers."""
        rect = self.tolvi.picture_rect()
        image = desktop.grab(rect)
        cover = getattr(self, "frame", None) and self.frame["rect"]
        total = samples = 0
        for y in range(image.height // 6 + 8, image.height, 4):
            for x in range(0, image.width, 4):
                sx, sy = rect[0] + x, rect[1] + y
                if cover and cover[0] <= sx < cover[2] and cover[1] <= sy < cover[3]:
                    continue
                total += image.level(x, y)
                samples += 1
        expect(samples > 1000, f"enough of the picture is uncovered ({samples} samples)")
        return total / samples

    def picture_level(self, label):
        self.levels = getattr(self, "levels", {})
        self.levels[label] = self._picture_level()
        ok(f"the picture's mean level ({label}): {self.levels[label]:.1f}")

    def picture_brighter(self, than, by):
        """The picture gets brighter than at the reading `than` by at least `by` levels."""
        before = self.levels[than]
        level = wait_until(lambda: (lambda v: v if v >= before + by else None)(self._picture_level()), 10,
                           f"the picture to get brighter than {before:.1f} by {by}")
        ok(f"the picture is brighter: {before:.1f}, now {level:.1f}")

    def picture_moves_beside_frame(self):
        """The frame number on the screen still advances while the frame is open (read where the
        frame does not cover the number's band)."""
        picture = self.tolvi.picture_rect()
        frame = self.frame["rect"]
        expect(frame[3] <= picture[1] + (picture[3] - picture[1]) // 12 or frame[1] >= picture[1] + 40 or
               frame[0] >= picture[2] or frame[2] <= picture[0],
               f"the frame {frame} leaves the frame number's band of the picture {picture} readable")
        self.picture_moves()

    def frame_closed_with(self, key):
        self.tolvi.focus(self.frame)
        desktop.keys(key)
        wait_until(lambda: not any(d["hwnd"] == self.frame["hwnd"] for d in self.tolvi.dialogs()), 10,
                   f"the property frame to close on {key}")
        wait_until(lambda: not (self.tolvi.main()["style"] & WS_DISABLED), 5, "the main window to be enabled again")
        self.frame = None
        ok(f"{key} closed the property frame; the main window is enabled")

    def screenshot(self, name, window_only=True):
        path = os.path.join(self.shots_dir, name + ".png")
        self.tolvi.screenshot(path, window_only)
        print(f"screenshot: {path}", flush=True)

