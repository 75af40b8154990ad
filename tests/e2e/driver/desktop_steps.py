"""The verbs of the desktop level, mixed into Steps (steps.py). The shell's desktop window,
which Wine does not have, is played by desktop_double.exe in a process of its own. At the desktop
level Tolvi's main window is a child of that window, so it is looked up among the double's child
windows, not among the top-level ones."""
import os
import subprocess
import time

import time_factor
from window_probe_client import WS_EX_TOPMOST, run_windows_program

from . import desktop
from .tolvi import CONTEXT_MENU, DriverError, expect, ok, wait_until

WM_CLOSE = 0x0010
LEVELS = ["桌面", "标准", "前端"]
MENU_SEPARATOR_HEIGHT = 7


class DesktopSteps:
    def desktop_double(self):
        """The desktop window of two monitors side by side, the primary one on the right: it
        covers -1280..1280, so its client area starts at x = -1280."""
        output = open(os.path.join(self.work_dir, "desktop_double.log"), "ab")
        double = os.path.abspath(os.path.join(self.tolvi.bin_dir, "desktop_double.exe"))
        self.helpers.append(subprocess.Popen([self.tolvi.wine, double, "desktop"], cwd=self.work_dir, stdout=output,
                                             stderr=output, stdin=subprocess.DEVNULL))
        window = wait_until(lambda: next((w for w in self.tolvi.probe.top_level() if w["class"] == "Progman"), None),
                            30, "the double's desktop window")
        self.desktop_window = window
        expect(window["client"][0] == -1280, f"the desktop window's client area is {window['client']}")

    def _form_on_desktop(self):
        return next((w for w in self.tolvi.probe.children(self.desktop_window["hwnd"])
                     if w["class"] == "TolviForm" and w["title"] == "Tolvi1.0"), None)

    def _on_desktop(self):
        return wait_until(self._form_on_desktop, 5, "the main window as a child of the desktop window")

    def _picture_on_desktop(self):
        form = self._on_desktop()
        picture = wait_until(lambda: next((w for w in self.tolvi.probe.children(form["hwnd"])
                                           if w["class"] == "TolviControl"), None), 5, "the picture on the desktop")
        return picture["client"]

    def desktop_level(self):
        """窗口位置 > 桌面 in the context menu: the window becomes a child of the desktop window and
        stays where it is on the screen."""
        self.place = self.tolvi.main()["rect"]
        self.tolvi.context_menu("窗口位置", "桌面")
        form = wait_until(self._form_on_desktop, 10, "the main window to become a child of the desktop window")
        self.form_on_desktop = form["hwnd"]
        expect(form["rect"] == self.place, f"on the desktop the window is at {form['rect']} (was at {self.place})")

    def recording_grows(self, name):
        """The recording goes on: its file grows. (Wine does not draw a child window whose parent
        belongs to another process, so the picture on the desktop cannot be read from the
        screen here.)"""
        path = self.file(name)
        first = wait_until(lambda: os.path.exists(path) and os.path.getsize(path), 10, f"{name} to be written")
        wait_until(lambda: os.path.getsize(path) > first + 100000, 15, f"{name} to grow")
        ok(f"{name} grows ({first} bytes and more)")

    def context_on_desktop(self, *path):
        """A right click on the picture on the desktop, then the items of the path clicked with
        the mouse: the keyboard's input goes to the window with the X focus, and on the desktop
        that is the desktop window's, in another process."""
        left, top, right, bottom = self._picture_on_desktop()
        popup = self.tolvi.right_click_for_menu((left + right) // 2, (top + bottom) // 2,
                                                "the context menu on the desktop")[0]
        self._click_menu_path(popup, path)
        ok("picked " + " > ".join(path) + " in the context menu on the desktop")

    def tray_on_desktop(self, *path):
        """A right click on the tray icon while the window is on the desktop, then the items of
        the path clicked with the mouse."""
        self._raise_tray()
        popup = self.tolvi.right_click_for_menu(*self._tray_icon(), "the tray icon's menu", on_tray_icon=True)[0]
        self._click_menu_path(popup, path)
        ok("picked " + " > ".join(path) + " in the tray icon's menu")

    def _click_menu_path(self, popup, path):
        entries = CONTEXT_MENU
        for depth, caption in enumerate(path):
            names = [entry[0] if isinstance(entry, tuple) else entry for entry in entries]
            index = names.index(caption)
            x, y = self._menu_row(popup["rect"], names, index, separators=(depth == 0))
            if depth + 1 < len(path):
                desktop.move_mouse(x, y)  # the submenu opens on hover
                opened = popup
                popup = wait_until(lambda: next((w for w in self.tolvi.open_popups() if w["hwnd"] != opened["hwnd"]),
                                                None), 5, f"the {caption} submenu to open")
                entries = [(name, None) for name in entries[index][1]]
            else:
                desktop.click(x, y)

    def _tray_icon(self):
        position = self.tolvi.tray_icon_position()
        if not position:
            raise DriverError("no system tray on the screen")
        return position

    def _raise_tray(self):
        """The desktop window may lie over Wine's tray window in the X stacking order (there is
        no window manager to keep it beneath): the tray is raised, as a taskbar stays in front."""
        for xid in desktop.x_windows_named("^Wine System Tray$"):
            desktop.xdotool("windowraise", xid)

    @staticmethod
    def _menu_row(rect, names, index, separators):
        """The middle of an item's row in an open popup menu. The context menu has separators
        after File, 还原大小, 窗口位置 and 形状 (the last item before 关闭); the row height follows
        from the menu's height."""
        left, top, right, bottom = rect
        after = {"File", "还原大小", "窗口位置", "形状"} if separators else set()
        gaps = sum(1 for name in names if name in after)
        row = (bottom - top - 2 * desktop.MENU_BORDER - gaps * MENU_SEPARATOR_HEIGHT) // len(names)
        y = top + desktop.MENU_BORDER
        for name in names[:index]:
            y += row + (MENU_SEPARATOR_HEIGHT if name in after else 0)
        return (left + right) // 2, y + row // 2

    def level_from_desktop(self, level):
        """窗口位置 > 标准 or 前端 in the context menu of the picture on the desktop: a top-level
        window again, at the same place on the screen."""
        place = self._on_desktop()["rect"]
        self.context_on_desktop("窗口位置", level)
        window = wait_until(lambda: self.tolvi.main_window(visible=True), 10, "a top-level main window")
        expect(window["rect"] == place, f"the top-level window is at {window['rect']} (was at {place})")

    def level_checked(self, level):
        """The level's item is the one checked in 窗口位置, read from the tray icon's menu (which
        shows that the icon is there and answers)."""
        self._raise_tray()
        self.tolvi.right_click_for_menu(*self._tray_icon(), "the tray icon's menu", on_tray_icon=True)
        self.tolvi.focus()
        names = [entry[0] for entry in CONTEXT_MENU]
        desktop.keys(*["Down"] * (names.index("窗口位置") + 1), "Right")
        popups = wait_until(lambda: (lambda p: p if len(p) >= 2 else None)(self.tolvi.open_popups()), 5,
                            "the 窗口位置 submenu to open")
        submenu = min(popups, key=lambda w: w["rect"][3] - w["rect"][1])
        time.sleep(0.3)  # drawn
        marks = [checked for _, checked in desktop.read_menu(submenu["rect"])]
        self.screenshot("level-" + str(LEVELS.index(level)), window_only=False)
        self.tolvi.close_menus()
        expect(marks == [name == level for name in LEVELS], f"{level} alone is checked in 窗口位置 (marks {marks})")

    def end_desktop(self, how):
        """The shell ends: "close" destroys its windows as an orderly end does, "crash" kills its
        process (the system then takes its windows away)."""
        hwnd = self.desktop_window["hwnd"]
        if how == "close":
            self.tolvi.probe.post(hwnd, WM_CLOSE, 0, 0)
        else:
            pid = self.desktop_window["pid"]
            subprocess.run([self.tolvi.wine, "taskkill", "/f", "/pid", str(pid)], capture_output=True)
        wait_until(lambda: not any(w["hwnd"] == hwnd for w in self.tolvi.probe.top_level()), 15,
                   "the desktop window to go")
        ok(f"the desktop's window is gone ({how})")

    def back_at_standard_level(self):
        """After the desktop's window went: one process, one top-level main window, visible, at
        the place it had on the desktop, not above all others."""
        window = wait_until(lambda: self.tolvi.main_window(visible=True), 15, "a top-level main window")
        forms = [w for w in self.tolvi.probe.top_level() if w["class"] == "TolviForm" and w["title"] == "Tolvi1.0"]
        expect(len(forms) == 1 and forms[0]["pid"] == self.tolvi.pid and self.tolvi.running(),
               f"one main window, of the first process ({[w['pid'] for w in forms]})")
        expect(window["rect"][:2] == self.place[:2], f"the window is back at {window['rect']} (was at {self.place})")
        expect(not window["exstyle"] & WS_EX_TOPMOST, "the window is not above all others")
        print(f"    the window's handle: {window['hwnd']} (on the desktop it was {self.form_on_desktop})", flush=True)

    def hidden_on_desktop(self):
        form = wait_until(lambda: (lambda f: f if f and not f["visible"] else None)(self._form_on_desktop()), 5,
                          "the window on the desktop to be hidden")
        ok(f"the window on the desktop is hidden ({form['hwnd']})")

    def second_start_on_desktop(self):
        """A second start while the window is on the desktop: the second copy ends, and the
        first copy's window is shown, still on the desktop."""
        first = self._on_desktop()
        process = self.tolvi.start_process()
        code = process.wait(timeout=time_factor.scaled(60))
        form = wait_until(lambda: (lambda f: f if f and f["visible"] else None)(self._form_on_desktop()), 5,
                          "the window on the desktop to be shown")
        expect(form["hwnd"] == first["hwnd"] and form["pid"] == self.tolvi.pid,
               f"the first copy's window is shown on the desktop (second copy exit code {code})")
        forms = [w for w in self.tolvi.probe.top_level() if w["class"] == "TolviForm" and w["title"] == "Tolvi1.0"]
        expect(not forms, "no top-level window of a second copy")

    def end_session(self):
        """The end of the Windows session as the system plays it: WM_QUERYENDSESSION and
        WM_ENDSESSION to each of the program's top-level windows, then the process is ended."""
        code, output = run_windows_program([os.path.join(self.tolvi.bin_dir, "desktop_double.exe"), "end-session",
                                            self.tolvi.pid], timeout=60)
        print("    session end sent to: " + output.strip(), flush=True)
        if code != 0:
            raise DriverError(f"the session end reached no window ({code})")
        self.tolvi.kill()
        ok("the session ended and the process with it")
