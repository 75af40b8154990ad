"""The verbs of the scenarios: each step is a tuple (verb, arguments...), done by the method of
the same name. Checks print "ok: ..." and raise DriverError when they fail."""
import json
import os
import re
import subprocess
import sys
import time

from . import desktop
from .desktop_steps import DesktopSteps
from .tolvi import CONTEXT_MENU, DriverError, Tolvi, wait_until
from .windows import (LWA_ALPHA, WS_CAPTION, WS_EX_LAYERED, WS_EX_TOPMOST, WS_EX_TRANSPARENT, run_windows_program,
                      windows_path)

HERE = os.path.dirname(os.path.abspath(__file__))
AVI_CHECK = os.path.join(HERE, "..", "..", "support", "avi_check.py")


def linux_private_bytes(pid):
    """Private memory of a Wine process: its private pages in memory and in swap."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, value = line.partition(":")
            if name in ("Private_Clean", "Private_Dirty", "Swap"):
                total += int(value.split()[0]) * 1024
    return total


def ok(text):
    print("ok: " + text, flush=True)


def expect(condition, text):
    if not condition:
        raise DriverError(text)
    ok(text)


class Steps(DesktopSteps):
    def __init__(self, bin_dir, work_dir, shots_dir):
        self.tolvi = Tolvi(bin_dir, work_dir)
        self.work_dir = work_dir
        self.shots_dir = shots_dir
        self.figures = {}
        self.mounts = []
        self.drive_links = []
        self.helpers = []
        self.recording_since = None
        self.rounds = 0

    def file(self, name):
        return name if os.path.isabs(name) else os.path.join(self.work_dir, name)

    def cleanup(self):
        self.tolvi.kill()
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
            print("SKIP: mounting a drive of its own needs root", flush=True)
            raise SystemExit(77)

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
        desktop.move_mouse(*position)
        desktop.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        ok("double click on the tray icon")

    def keys(self, *names):
        self.tolvi.focus()
        desktop.keys(*names)
        ok("pressed " + " ".join(names))

    def wait(self, seconds):
        time.sleep(seconds)

    def record(self, name):
        """File > Start Capture Avi, and the file's name typed into the save dialog."""
        path = self.file(name)
        self.tolvi.menu("File", "Start Capture Avi")
        self.tolvi.save_as(path)
        self.recording_since = time.monotonic()
        ok(f"recording to {windows_path(path)}")

    def until_recorded(self, seconds):
        """Waits until the last recording has run for seconds since its save dialog closed."""
        time.sleep(max(0.0, self.recording_since + seconds - time.monotonic()))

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
        after = wait_until(lambda: (lambda r: r if r["rect"] != before else None)(self.tolvi.main()), 5, "the window to move")
        moved = (after["rect"][0] - before[0], after["rect"][1] - before[1])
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
        time.sleep(0.3)  # the probe sees the menu's window before its items are drawn
        typed = desktop.grab(menu["rect"])
        self.screenshot(f"menu-bar-letter-{letter}")
        self.tolvi.close_menus()
        wait_until(lambda: not self.tolvi.open_popups(), 5, "the menu to close")
        reference = self.tolvi.open_menu(top)[0]
        time.sleep(0.3)
        walked = desktop.grab(reference["rect"])
        self.tolvi.close_menus()
        expect(menu["rect"] == reference["rect"] and typed.rgb == walked.rgb,
               f"F10, {letter} opened the {top} menu: at {menu['rect']}, where F10 and the arrows open it "
               f"({reference['rect']}), with the same items")

    # --- checks ------------------------------------------------------------------------------

    def picture_moves(self):
        self.tolvi.picture_moves(timeout=15)
        ok(f"the picture moves (frame {self.tolvi.frame_number()} on the screen)")

    def status_has(self, pattern):
        text = wait_until(lambda: (lambda t: t if re.search(pattern, t) else None)(self.tolvi.status_text()), 10,
                          f"the status line to show {pattern!r}")
        ok(f"the status line reads {text!r}")

    def status_lacks(self, pattern):
        time.sleep(1.5)  # one tick of the status line's timer
        text = self.tolvi.status_text()
        expect(not re.search(pattern, text), f"the status line {text!r} shows no {pattern!r}")

    def menu_lists(self, top, *captions):
        """Opens a menu of the menu bar, reads its items from a screenshot and closes it: the
        captions in this order, the first checked and no other."""
        popup = self.tolvi.open_menu(top)[0]
        time.sleep(0.3)
        items = desktop.read_menu(popup["rect"])
        self.screenshot(f"menu-{top.lower().replace(' ', '-')}")
        self.tolvi.close_menus()
        expect([text for text, _ in items] == list(captions), f"the {top} menu lists {captions} (read: {items})")
        expect([checked for _, checked in items] == [True] + [False] * (len(items) - 1),
               f"the first item of {top} is checked, no other")

    def window(self, **expected):
        """Checks the main window's state: alpha (0-255, None = not layered), click_through,
        topmost, menu bar, caption, visible, taskbar-less."""
        w = self.tolvi.main()
        actual = {
            "visible": w["visible"],
            "alpha": w["layered_alpha"] if (w["exstyle"] & WS_EX_LAYERED) and (w["layered_flags"] & LWA_ALPHA) else None,
            "click_through": bool(w["exstyle"] & WS_EX_TRANSPARENT),
            "topmost": bool(w["exstyle"] & WS_EX_TOPMOST),
            "menu": w["has_menu"],
            "caption": bool(w["style"] & WS_CAPTION),
        }
        for key, value in expected.items():
            expect(actual[key] == value, f"window {key} is {actual[key]} (expected {value})")

    def size(self, width, height):
        left, top, right, bottom = self.tolvi.main()["rect"]
        expect((right - left, bottom - top) == (width, height), f"the window is {right - left}x{bottom - top}")

    def client_size(self, width, height):
        left, top, right, bottom = self.tolvi.main()["client"]
        expect((right - left, bottom - top) == (width, height), f"the client area is {right - left}x{bottom - top}")

    def clicks_reach_beneath(self, expected):
        """Clicks the middle of the picture; with click-through on the click lands on the
        window beneath (Notepad comes to the front), otherwise on Tolvi."""
        left, top, right, bottom = self.tolvi.picture_rect()
        x, y = (left + right) // 2, (top + bottom) // 2
        under = self.tolvi.probe.window_at(x, y)
        root = next((w for w in self.tolvi.probe.top_level() if w["hwnd"] == under.get("root")), {})
        desktop.click(x, y)
        foreground = wait_until(lambda: next((w["class"] for w in self.tolvi.probe.top_level() if w["foreground"]), None),
                                5, "a window in the foreground")
        if expected:
            expect(root.get("class") == "Notepad", f"the window under the picture is {root.get('class')}")
            expect(foreground == "Notepad", f"the click reached Notepad: {foreground} is in the foreground")
        else:
            expect(root.get("class") == "TolviForm", f"the window under the picture is {root.get('class')}")
            expect(foreground == "TolviForm", f"the click stayed on Tolvi: {foreground} is in the foreground")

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
        """The status line stands still: the same text after a tick of its timer."""
        before = self.tolvi.status_text()
        time.sleep(1.5)
        after = self.tolvi.status_text()
        expect(before == after, f"the status line stands still ({before!r}, then {after!r})")

    def no_error_box(self, seconds=2):
        time.sleep(seconds)
        boxes = self.tolvi.error_boxes()
        expect(not boxes, "no (further) error box" + (f": {[b['texts'] for b in boxes]}" if boxes else ""))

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
        code = process.wait(timeout=60)
        windows = [w for w in self.tolvi.probe.top_level() if w["class"] == "TolviForm" and w["title"] == "Tolvi1.0"]
        expect(len(windows) == 1 and windows[0]["pid"] == first["pid"],
               f"one program window, of the first process (second copy exit code {code})")
        front = next(w for w in self.tolvi.probe.top_level() if w["visible"])
        expect(front["hwnd"] == first["hwnd"], "the first copy's window is in front")

    def file_ok(self, name, *checks):
        """The recorded file, checked whole by the AVI checker (structure, frame numbers,
        sound), then decoded whole by ffmpeg."""
        path = self.file(name)
        expect(os.path.exists(path), f"{name} exists ({os.path.getsize(path) if os.path.exists(path) else 0} bytes)")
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
        figures = self.tolvi.probe.process(self.tolvi.pid)
        if not figures["private_bytes"] and self.tolvi.process:
            figures["private_bytes"] = linux_private_bytes(self.tolvi.process.pid)
        figures["rounds"] = self.rounds
        self.figures[label] = figures
        print(f"figures {label}: handles {figures['handles']}, windows {figures['windows']}, GDI {figures['gdi']}, "
              f"USER {figures['user']}, private {figures['private_bytes'] / 1048576:.1f} MB, "
              f"working set {figures['working_set'] / 1048576:.1f} MB", flush=True)

    def figures_flat(self, first, last, percent, graphs_per_round, enumerations_per_round):
        """Between two readings: windows, private memory and the handles of every type stay
        within percent. Wine's own DirectShow leaves registry keys and events behind for every
        device enumeration and every graph (graph_floor.exe measures how many, here and now);
        those two types may grow by that floor, for the graphs and enumerations the rounds
        made, with half again for the graph's other pieces."""
        a, b = self.figures[first], self.figures[last]
        rounds = b["rounds"] - a["rounds"]
        code, output = run_windows_program([os.path.join(self.tolvi.bin_dir, "graph_floor.exe"), 10], timeout=120)
        if code != 0:
            raise DriverError(f"graph_floor failed: {output}")
        floor = json.loads(output.strip().splitlines()[-1])
        allowed = {kind: rounds * 1.5 * (graphs_per_round * floor["per_graph"].get(kind, 0) +
                                         enumerations_per_round * floor["per_enumeration"].get(kind, 0))
                   for kind in ("Key", "Event")}
        print(f"Wine's floor: per graph {floor['per_graph']}, per enumeration {floor['per_enumeration']}", flush=True)
        failed = []
        for kind in ("windows", "private_bytes"):
            growth = (b[kind] - a[kind]) * 100.0 / a[kind] if a[kind] else 0.0
            print(f"{kind}: {a[kind]} -> {b[kind]} ({growth:+.2f} %)", flush=True)
            if growth >= percent:
                failed.append(kind)
        types_a, types_b = a["handle_types"], b["handle_types"]
        for kind in sorted(set(types_a) | set(types_b)):
            was, now = types_a.get(kind, 0), types_b.get(kind, 0)
            limit = allowed.get(kind, was * percent / 100.0)
            print(f"handles {kind}: {was} -> {now} ({now - was:+d}; allowed {limit:.0f})", flush=True)
            if now - was > limit:
                failed.append(f"{kind} handles")
        print(f"handles in all: {a['handles']} -> {b['handles']} after {rounds} rounds", flush=True)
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
            wait_until(lambda: os.path.exists(path), 10, "the recording")
            if self.tolvi.error_boxes():
                raise DriverError(f"an error box in round {round_number + 1}: {self.tolvi.error_boxes()[0]['texts']}")
            os.remove(path)
            self.rounds += 1
            if (round_number + 1) % 20 == 0:
                print(f"  {round_number + 1} rounds", flush=True)
        ok(f"{count} rounds of Stop/Start, device picks and recordings")

    def screenshot(self, name, window_only=True):
        path = os.path.join(self.shots_dir, name + ".png")
        self.tolvi.screenshot(path, window_only)
        print(f"screenshot: {path}", flush=True)

