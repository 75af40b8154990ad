"""The verbs of MP4 recordings: the test encoders unregistered for a scenario (and registered
again when it ends, whatever came of it), the Compression submenu read, and an MP4 file
checked by tests/support/mp4_check.py."""
import os
import subprocess
import sys

from . import desktop
from .tolvi import FILE_MENU, expect, ok, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
MP4_CHECK = os.path.join(HERE, "..", "..", "support", "mp4_check.py")


class Mp4Steps:
    encoders_unregistered = False

    def without_encoders(self):
        """The test encoders unregistered: the system has no H.264 encoder, as Wine has none."""
        self.tolvi.devices_tool("unregister-encoders")
        self.encoders_unregistered = True
        ok("the test encoders are unregistered")

    def restore_encoders(self):
        if self.encoders_unregistered:
            self.tolvi.devices_tool("register-encoders")
            self.encoders_unregistered = False

    def compression_lists(self, *captions):
        """File > Compression opened and read from the screen: the captions in this order."""
        self.tolvi.open_menu("File")
        desktop.keys(*["Down"] * FILE_MENU.index("Compression"), "Right")
        popups = wait_until(lambda: (lambda p: p if len(p) >= 2 else None)(self.tolvi.open_popups()), 5,
                            "the submenu Compression to open")
        submenu = max(popups, key=lambda w: w["rect"][0])  # it opens to the right of the File menu
        items = desktop.read_menu(submenu["rect"])
        self.tolvi.close_menus()
        expect([text for text, _ in items] == list(captions), f"File > Compression lists {captions} (read: {items})")

    def mp4_ok(self, name, *checks):
        """The recorded MP4 file, checked by the MP4 checker."""
        path = self.file(name)
        expect(os.path.exists(path), f"{name} exists ({os.path.getsize(path) if os.path.exists(path) else 0} bytes)")
        out = subprocess.run([sys.executable, MP4_CHECK, *checks, path], capture_output=True, text=True)
        print("\n".join("    " + line for line in (out.stdout + out.stderr).splitlines()), flush=True)
        expect(out.returncode == 0, f"{name} passes the MP4 checker")
