"""One run of the real Tolvi.exe, used as a person uses it and read from outside."""
import os
import re
import subprocess
import time

import time_factor
from window_probe_client import Probe, ProbeError, WM_USER, run_windows_program, windows_path, wine_command

from . import desktop

TITLE = "Tolvi1.0"
TRAY_CALLBACK = WM_USER + 1
TRAY_CLASS = "__winex11_standalone_tray"  # Wine's system tray window
WM_RBUTTONUP = 0x0205
WS_DISABLED = 0x08000000

# The menus as a user sees them, in order; separators are skipped by the arrow keys.
MAIN_MENU = ["File", "Video", "Video Formats", "Audio", "Audio Formats", "Audio InputLines", "About"]
FILE_MENU = ["Start", "Stop", "Start Capture Avi", "Stop Capture Avi", "Pause Capture Avi", "Save Picture...",
             "Repair Avi...", "Remember Settings", "Compression"]
# The pause's item, and its caption while the recording is paused.
PAUSE = "Pause Capture Avi"
RESUME = "Resume Capture Avi"
# The Compression submenu's first items (MP4 where an H.264 encoder can be made); the installed
# compressors that take the picked format follow.
COMPRESSION_MENU = ["None", "MJPEG", "MP4 (H.264)"]
CONTEXT_MENU = [
    ("File", FILE_MENU),
    ("隐藏/显示", None),
    ("简单/标准界面", None),
    ("还原大小", None),
    ("鼠标穿透", None),
    ("窗口位置", ["桌面", "标准", "前端"]),
    ("透明度", ["95%", "90%", "80%", "60%", "40%", "20%", "0%"]),
    ("镜像", None),
    ("旋转", ["0°", "90°", "180°", "270°"]),
    ("上下翻转", None),
    ("形状", ["矩形", "圆角", "圆形"]),
    ("关闭", None),
]


class DriverError(AssertionError):
    pass


def ok(text):
    print("ok: " + text, flush=True)


def expect(condition, text):
    """A check of a scenario: said when it holds, the scenario's failure when it does not."""
    if not condition:
        raise DriverError(text)
    ok(text)


class Skipped(Exception):
    """What the scenario needs is missing from this machine (a skip, except where CI is set)."""


def wait_until(condition, timeout, what, interval=0.25, explain=None):
    """Polls condition() until it gives something true; raises with `what` when time is up,
    followed by explain()'s text when given (what was there instead). timeout is the limit on a
    quiet machine: it follows the machine's load (time_factor.scaled), and a wait that takes
    longer than timeout is said."""
    started = time.monotonic()
    limit = time_factor.scaled(timeout)
    while True:
        value = condition()
        if value:
            time_factor.note_if_slow(what, started, timeout)
            return value
        if time.monotonic() > started + limit:
            raise DriverError(f"timed out after {time.monotonic() - started:.1f} s waiting for {what} "
                              f"(limit {timeout} s on a quiet machine, x{limit / timeout:.1f} for the load)"
                              + (f"; {explain()}" if explain else ""))
        time.sleep(interval)


def program_environment(memory_read_from_linux=True):
    """The environment Tolvi.exe is started in. Its private memory is read from Linux
    (figures_at), where glibc's malloc serves Wine's own code: with memory_read_from_linux it
    is told to give every block of 128 KB or more back to the system when it is freed. By
    default it raises that limit to the largest block freed so far, and each thread's heap then
    keeps such blocks once freed (one the size of a frame of the picture at 32 bits, 1.2 MB, is
    taken and freed again and again while the picture is shown): which heaps come to hold one
    depends on which threads happen to run at the same time, and a heap that took its first one
    in the middle of a run looked like a leak of 1.2 MB. The price is CPU: each such block is
    mapped afresh, its pages faulted in and zeroed, at every frame (at 320 x 240 recording with
    sound, eight times the CPU of the process without it), so runs that measure CPU go without
    it, and a process measured beside Tolvi is started in the same environment."""
    if not memory_read_from_linux:
        return dict(os.environ)
    return dict(os.environ, GLIBC_TUNABLES="glibc.malloc.mmap_threshold=131072")


class Tolvi:
    def __init__(self, bin_dir, work_dir, package_dir=None):
        """bin_dir: the build's programs (the probe, the helpers). package_dir, when given: an
        unpacked release, whose Tolvi.exe and virtual-devices/tolvi-devices.exe are used in place
        of the build's."""
        self.bin_dir = bin_dir
        self.work_dir = work_dir
        self.exe = os.path.join(package_dir or bin_dir, "Tolvi.exe")
        self.tool = os.path.join(package_dir, "virtual-devices", "tolvi-devices.exe") if package_dir else os.path.join(
            bin_dir, "tolvi-devices.exe")
        self.wine = wine_command()
        self.probe = Probe(bin_dir)
        self.process = None
        self.pid = None
        self._main_xid = None
        # Whether the processes started next are set up for their private memory to be read
        # from Linux (program_environment).
        self.memory_read_from_linux = True

    # --- the process -------------------------------------------------------------------------

    def devices_tool(self, *args):
        code, output = run_windows_program([self.tool, *args], timeout=120)
        if code != 0:
            raise DriverError(f"tolvi-devices {' '.join(args)} failed ({code}): {output}")
        return output

    def start_process(self):
        """Starts one more Tolvi.exe in the work folder, as a double click would, in
        program_environment() (memory_read_from_linux says which)."""
        log = open(os.path.join(self.work_dir, "wine.log"), "ab")
        return subprocess.Popen([self.wine, self.exe], cwd=self.work_dir,
                                env=program_environment(self.memory_read_from_linux),
                                stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def start(self):
        self.process = self.start_process()
        window = wait_until(lambda: self.main_window(visible=True), 30, "the window titled " + TITLE)
        self.pid = window["pid"]
        return window

    def running(self):
        return self.pid is not None and bool(self.probe.process(self.pid).get("running"))

    def wait_for_exit(self, timeout):
        wait_until(lambda: not self.running(), timeout, "the program to end")
        if self.process:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass

    def terminate(self):
        """Ends the program from outside as another program's TerminateProcess does, in the
        moment it is asked (the probe, already running, does it): no window is told, nothing
        inside the process runs its ending."""
        self.probe.terminate(self.pid)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        # The Windows process outlives the killed loader now and then: end it through Wine
        # (asked unconditionally when the probe cannot tell).
        try:
            running = self.running()
        except ProbeError:
            running = self.pid is not None
        if running:
            subprocess.run([self.wine, "taskkill", "/f", "/pid", str(self.pid)], capture_output=True)

    # --- windows -----------------------------------------------------------------------------

    def main_window(self, visible=None):
        for window in self.probe.top_level():
            if window["class"] == "TolviForm" and window["title"] == TITLE:
                if visible is None or window["visible"] == visible:
                    return window
        return None

    def main(self):
        window = self.main_window()
        if not window:
            raise DriverError("the main window is gone")
        return window

    def child(self, class_name):
        return wait_until(lambda: next((w for w in self.probe.children(self.main()["hwnd"]) if w["class"] == class_name),
                                       None), 5, f"the {class_name} in the main window")

    def picture_rect(self):
        return self.child("TolviControl")["client"]

    def dialogs(self):
        """The program's dialog boxes on the screen (save dialog, error boxes), front first."""
        return [w for w in self.probe.top_level() if w["class"] == "#32770" and w["pid"] == self.pid and w["visible"]]

    def error_boxes(self):
        return [w for w in self.dialogs() if w["title"] == TITLE]

    def focus(self, window=None):
        """Gives the keyboard to a window of the program (the main window by default), as a
        window manager does on a click: the X focus, once the window can take it."""
        window = window or self.main()
        self._wait_until_enabled(window)
        self._give_x_focus(window)

    def _top_level_now(self, window):
        return next((w for w in self.probe.top_level() if w["hwnd"] == window["hwnd"]), None)

    def _wait_until_enabled(self, window):
        """A window disabled by a modal box (the save dialog closing, an error box) takes no
        focus: Wine would pass the X focus on to another window and keep it there."""
        if not self._top_level_now(window):
            return  # a child window (the desktop level): the X focus is not ours to give
        wait_until(lambda: not ((self._top_level_now(window) or {}).get("style", 0) & WS_DISABLED), 10,
                   f"{window['title']!r} to be enabled again (a modal window still open?)")

    def _give_x_focus(self, window):
        if window.get("class") == "TolviForm" and self._main_xid:
            try:
                desktop.focus_x_window(self._main_xid)
                return
            except subprocess.CalledProcessError:
                self._main_xid = None  # Wine made a new X window for it: look it up again
        left, top, right, bottom = window["rect"]
        for xid in desktop.x_windows_named("^" + re.escape(window["title"]) + "$"):
            out = subprocess.run(["xdotool", "getwindowgeometry", str(xid)], capture_output=True, text=True).stdout
            position = re.search(r"Position: (-?\d+),(-?\d+)", out)
            size = re.search(r"Geometry: (\d+)x(\d+)", out)
            if position and size and (int(position[1]), int(position[2])) == (left, top) and \
                    (int(size[1]), int(size[2])) == (right - left, bottom - top):
                desktop.focus_x_window(xid)
                if window["class"] == "TolviForm":
                    self._main_xid = xid  # the X window of a Wine window stays the same
                return
        raise DriverError(f"no X window for {window['title']!r} at {window['rect']}")

    # --- menus -------------------------------------------------------------------------------

    def menu(self, top, item):
        """Opens a menu of the menu bar with F10 and the arrows and picks an item: a caption of
        the File menu, or the position (from 0) of an item in the lists of devices and formats."""
        self.open_menu(top)
        index = FILE_MENU.index(PAUSE if item == RESUME else item) if top == "File" else int(item)
        desktop.keys(*["Down"] * index, "Return")
        self.wait_menus_closed(f"{top} > {item}")

    def file_submenu(self, item, index):
        """Opens the File menu's submenu item (with Right, which highlights its first entry) and
        picks the entry at index (from 0)."""
        self.open_menu("File")
        desktop.keys(*["Down"] * FILE_MENU.index(item), "Right")
        wait_until(lambda: len(self.open_popups()) >= 2, 5, f"the submenu {item} to open")
        desktop.keys(*["Down"] * index, "Return")
        self.wait_menus_closed(f"File > {item} > {index}")

    def open_menu(self, top):
        """Opens a menu of the menu bar and leaves it open (for a screenshot)."""
        self.focus()
        desktop.keys("F10", *["Right"] * MAIN_MENU.index(top), "Down")
        return wait_until(self.open_popups, 5, f"the {top} menu to open")

    def wait_menus_closed(self, picked):
        wait_until(lambda: not self.open_popups(), 5, f"the menu to close after picking {picked}")

    def open_popups(self):
        return [w for w in self.probe.top_level() if w["class"] == "#32768" and w["visible"]]

    def close_menus(self):
        desktop.keys("Escape", "Escape", "Escape")
        self.wait_menus_closed("nothing (Escape)")

    def _walk_context_menu(self, path):
        entries = CONTEXT_MENU
        for depth, caption in enumerate(path):
            names = [entry[0] if isinstance(entry, tuple) else entry for entry in entries]
            index = names.index(caption)
            # A fresh popup highlights nothing: the first Down reaches the first item. A submenu
            # opened with Right highlights its first item already.
            desktop.keys(*["Down"] * (index + (1 if depth == 0 else 0)))
            sub = entries[index][1] if isinstance(entries[index], tuple) else None
            if depth + 1 < len(path):
                desktop.keys("Right")
                wait_until(lambda: len(self.open_popups()) >= depth + 2, 5, f"the submenu {caption} to open",
                           explain=self._menu_state)
                entries = [(name, None) for name in sub] if sub and isinstance(sub[0], str) else sub
        desktop.keys("Return")
        self.wait_menus_closed(" > ".join(path))

    def _menu_state(self):
        """What a failed menu walk left: the open popups, the window in front, the X focus."""
        popups = [(w["rect"], "Tolvi's" if w["pid"] == self.pid else f"process {w['pid']}'s")
                  for w in self.open_popups()]
        front = next(((w["class"], w["title"]) for w in self.probe.top_level() if w["foreground"]), None)
        return f"open popups at {popups}, in front {front}, the X focus on {desktop.focused_x_window()}"

    def right_click_for_menu(self, x, y, what, on_tray_icon=False):
        """A right click at (x, y) that must open a menu; answers the open popups. A click that
        opens no menu fails. On the tray icon the tray is given the focus first (see
        focus_tray)."""
        if on_tray_icon:
            self.focus_tray()
        desktop.move_mouse(x, y)
        desktop.xdotool("click", 3)
        return wait_until(self.own_popups, 5, what, explain=self._menu_state)

    def own_popups(self):
        """The open menus of the program (a click that reached another window opens its own)."""
        return [w for w in self.open_popups() if w["pid"] == self.pid]

    def focus_tray(self):
        """Makes Wine's tray window the foreground window with the X focus, and waits until it
        is, so that the click on the icon that follows activates nothing. Otherwise the icon's
        click activates the tray, and Wine's request for the X focus that goes with it, sent
        when the tray's process gets to it, could reach the X server after the program had
        brought itself to the front for the icon's callback: the focus back on the tray, the
        program's menu just opened closed.

        The probe, another Windows program, makes the tray the foreground window, and the tray
        is given the X focus, as a window manager would. A click on the tray's empty end did
        this through Wine's focus handling, and with the program's window on the desktop (a
        child of another process's window) that lost the activation now and then: the X focus
        on the tray and no window in front, for good."""
        tray = next((w for w in self.probe.top_level() if w["class"] == TRAY_CLASS), None)
        if not tray:
            raise DriverError("no system tray on the screen")
        xids = desktop.x_windows_named("^" + re.escape(tray["title"]) + "$")
        made = self.probe.make_foreground(tray["hwnd"])
        expect(made["made"], "SetForegroundWindow refused the tray's window")
        self._give_x_focus(tray)
        seen = []

        def tray_in_front():
            focused = desktop.focused_x_window()
            front = next((w for w in self.probe.top_level() if w["foreground"]), None)
            seen[:] = [focused, front and (front["class"], front["title"])]
            return focused in xids and front is not None and front["hwnd"] == tray["hwnd"]
        wait_until(tray_in_front, 5, "the tray's window to be in front with the X focus",
                   explain=lambda: f"the tray's X windows {xids}, the X focus on {seen[0]}, in front {seen[1]}")

    def context_menu(self, *path):
        """Right click on the picture, then the items of the path by the arrow keys. A click
        that opens no menu fails."""
        left, top, right, bottom = self.picture_rect()
        self.right_click_for_menu((left + right) // 2, (top + bottom) // 2,
                                  "the context menu to open after a right click on the picture")
        self.focus()  # the X focus may still be on another program's window
        self._walk_context_menu(path)

    def tray_icon_position(self):
        """Where Wine's system tray shows the program's icon (the first icon of the tray)."""
        for window in self.probe.top_level():
            if window["class"] == TRAY_CLASS:
                left, top, _, _ = window["client"]
                return left + 8, top + 8
        return None

    def tray_menu(self, *path):
        """Right click on the tray icon, then the items of the path by the arrow keys. Without
        a visible tray the shell's callback is sent, as the shell would after that click."""
        position = self.tray_icon_position()
        if position:
            self.right_click_for_menu(*position, "the tray icon's menu", on_tray_icon=True)
        else:
            if os.environ.get("CI"):
                raise DriverError("no system tray on the screen (CI has one: the icon must be clicked)")
            print("note: no system tray on the screen; the shell's callback is sent instead", flush=True)
            self.probe.post(self.main()["hwnd"], TRAY_CALLBACK, 100, WM_RBUTTONUP)
            wait_until(self.open_popups, 5, "the tray icon's menu")
        # The keys go to the X window that has the focus, which may be another program's; the
        # program has made its window the foreground one for the menu, so it gets them.
        self.focus()
        self._walk_context_menu(path)

    # --- dialogs -----------------------------------------------------------------------------

    def save_as(self, unix_path):
        """Answers the save dialog: types the file's Windows path and confirms."""
        self._answer_file_dialog("Save As", "the save dialog", unix_path)

    def open_file(self, unix_path):
        """Answers the open dialog: types the file's Windows path and confirms."""
        self._answer_file_dialog("Open", "the open dialog", unix_path)

    def _answer_file_dialog(self, title, what, unix_path):
        dialog = wait_until(lambda: next((d for d in self.dialogs() if d["title"] == title), None), 10, what)
        self.focus(dialog)
        desktop.keys("ctrl+a")
        desktop.type_text(windows_path(unix_path))
        desktop.keys("Return")
        wait_until(lambda: not any(d["title"] == title for d in self.dialogs()), 10, what + " to close")

    def wait_for_error(self, timeout=15):
        box = wait_until(lambda: next(iter(self.error_boxes()), None), timeout, "an error box")
        return box

    def dismiss(self, box):
        self.focus(box)
        desktop.keys("Return")
        wait_until(lambda: not any(d["hwnd"] == box["hwnd"] for d in self.dialogs()), 10, "the box to close")

    # --- what the user sees ------------------------------------------------------------------

    def frame_number(self, mirrored=False, turned=0, flipped=False):
        left, top, right, bottom = self.picture_rect()
        if turned in (90, 270):
            # A picture turned by a quarter keeps its shape in the picture area: the camera's
            # 4:3 stands as 3:4, centred between black bars.
            width = min(right - left, (bottom - top) * 3 // 4)
            left += (right - left - width) // 2
            right = left + width
        return desktop.grab([left, top, right, bottom]).frame_number(mirrored, turned, flipped)

    def picture_moves(self, timeout=10):
        """True when the camera's frame number on the screen grows."""
        first = wait_until(self.frame_number, timeout, "a readable picture")
        wait_until(lambda: (self.frame_number() or 0) > first, timeout, "the picture to move")
        return True

    def picture_window(self):
        """The window the picture is drawn in (the renderer's, inside the picture control), or
        None while there is none."""
        picture = self.child("TolviControl")
        inside = [w for w in self.probe.children(picture["hwnd"]) if w["parent"] == picture["hwnd"]]
        return inside[0]["hwnd"] if inside else None

    def status_text(self):
        """The status line's text, as the program set it on its status bar's window (what it
        draws there; its drawing is checked inside the program's own tests)."""
        return self.child("TolviStatusBar")["title"]

    def screenshot(self, path, window_only=True):
        desktop.save_screenshot(path, self.main()["rect"] if window_only else None)
