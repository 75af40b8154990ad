"""The verbs of "Remember Settings", mixed into Steps (steps.py): the settings file in the
prefix's %APPDATA% (written, damaged, edited and read from Linux, as another program or the
user would), the process killed from outside, a check mark in a menu, and the window's place
remembered and compared."""
import getpass
import os
import re

from . import desktop
from .tolvi import DriverError, expect, ok, wait_until


def settings_folder():
    """%APPDATA%\\Tolvi of the prefix's user (Wine names the user after the Linux one)."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", getpass.getuser(), "AppData", "Roaming", "Tolvi")


SETTINGS = "Tolvi.ini"


def settings_path(suffix=""):
    return os.path.join(settings_folder(), SETTINGS + suffix)


def read_settings(path):
    """The file's Key=value lines as a dict."""
    with open(path, encoding="utf-8-sig") as f:
        return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)


class SettingsSteps:
    def forget_settings(self):
        """No settings file, none set aside: the start every other scenario expects."""
        for suffix in ("", ".bad", ".new"):
            if os.path.exists(settings_path(suffix)):
                os.remove(settings_path(suffix))

    def no_settings(self):
        self.forget_settings()
        ok(f"no settings file in {settings_folder()}")

    def settings_written(self, **expected):
        """The settings file exists and comes to hold the values expected (the program writes
        it after each change, so a value is waited for)."""
        path = settings_path()

        def holds():
            if not os.path.exists(path):
                return None
            values = read_settings(path)
            return values if all(values.get(key) == str(value) for key, value in expected.items()) else None
        values = wait_until(holds, 5, f"the settings file to hold {expected}",
                            explain=lambda: f"it holds {read_settings(path) if os.path.exists(path) else 'nothing'}")
        ok(f"the settings file holds {values}")

    def no_settings_file(self):
        wait_until(lambda: not os.path.exists(settings_path()), 5, "the settings file to be deleted")
        ok("no settings file")

    def settings_file(self, text):
        """The settings file as another program (or a damaged disk) left it: text, bytes as they
        are when given bytes."""
        os.makedirs(settings_folder(), exist_ok=True)
        with open(settings_path(), "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
        self.settings_left = text if isinstance(text, bytes) else text.encode("utf-8")
        ok(f"settings file written: {self.settings_left[:60]!r}")

    def settings_edited(self, **values):
        """Changes values of the settings file the program wrote, as a user's editor would."""
        path = settings_path()
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for key, value in values.items():
            lines = [f"{key}={value}" if line.startswith(key + "=") else line for line in lines]
        self.settings_left = ("\r\n".join(lines) + "\r\n").encode("utf-8")
        with open(path, "wb") as f:
            f.write(self.settings_left)
        ok(f"settings edited: {values}")

    def settings_set_aside(self):
        """The file the program could not use is Tolvi.ini.bad, as it was; no Tolvi.ini."""
        bad = settings_path(".bad")
        expect(os.path.exists(bad), f"{SETTINGS}.bad exists")
        with open(bad, "rb") as f:
            expect(f.read() == self.settings_left, f"{SETTINGS}.bad holds what was written")
        expect(not os.path.exists(settings_path()), f"no {SETTINGS}")

    def killed(self):
        """Ends the program's process from outside (TerminateProcess): nothing it holds in
        memory is saved then."""
        self.tolvi.terminate()
        self.tolvi.wait_for_exit(20)
        ok("the process was killed from outside")

    def menu_checks(self, top, caption, checked):
        """Opens a menu of the menu bar, reads it from a screenshot and closes it: the item
        caption is there, checked or not."""
        popup = self.tolvi.open_menu(top)[0]
        items = desktop.read_menu(popup["rect"])
        self.screenshot(f"menu-{top.lower()}-{re.sub(r'[^a-z]+', '-', caption.lower())}")
        self.tolvi.close_menus()
        # OCR reads the check mark's edge or a submenu's arrow as a stray character at either end.
        found = [mark for text, mark in items if re.sub(r"^\W+|[^\w.]+$", "", " ".join(text.split())) == caption]
        if not found:
            raise DriverError(f"no item {caption!r} in the {top} menu (read: {items})")
        expect(found[0] == checked, f"{top} > {caption} is {'checked' if checked else 'unchecked'}")

    def place_noted(self, name):
        """Notes the window's outer rectangle on the screen under name."""
        self.places = getattr(self, "places", {})
        self.places[name] = self.tolvi.main()["rect"]
        ok(f"the window's place {name}: {self.places[name]}")

    def place_is(self, name):
        """The window comes to stand at the rectangle noted under name."""
        wanted = self.places[name]
        wait_until(lambda: self.tolvi.main()["rect"] == wanted, 5, f"the window at its place {name} {wanted}",
                   explain=lambda: f"it is at {self.tolvi.main()['rect']}")
        ok(f"the window is at its place {name}: {wanted}")

    def place_saved(self, name):
        """The settings file comes to hold the rectangle noted under name as the window's place."""
        left, top, right, bottom = self.places[name]
        self.settings_written(Left=left, Top=top, Width=right - left, Height=bottom - top)
