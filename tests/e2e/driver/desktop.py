"""The X side of the desktop: keys and clicks through xdotool, screenshots through
ImageMagick, text read from a screenshot through tesseract."""
import os
import subprocess
import tempfile
import time

import time_factor


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True)


def screen_size():
    """The X screen's width and height."""
    out = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True, text=True).stdout
    width, height = out.split()
    return int(width), int(height)


def keys(*names, pause=0.08):
    """Presses keys one after the other (xdotool names: F10, Down, Return, alt+F4...)."""
    for name in names:
        xdotool("key", name)
        time.sleep(pause)


def type_text(text):
    xdotool("type", "--delay", 15, text)


def click(x, y, button=1):
    xdotool("mousemove", x, y)
    time.sleep(0.1)
    xdotool("click", button)


def move_mouse(x, y):
    xdotool("mousemove", x, y)


def press_and_drag(x, y, to_x, to_y):
    xdotool("mousemove", x, y)
    time.sleep(0.1)
    xdotool("mousedown", 1)
    for step in range(1, 11):
        time.sleep(0.05)
        xdotool("mousemove", x + (to_x - x) * step // 10, y + (to_y - y) * step // 10)
    time.sleep(0.1)
    xdotool("mouseup", 1)


def x_windows_named(title_regex):
    out = subprocess.run(["xdotool", "search", "--name", title_regex], capture_output=True, text=True)
    return [int(line) for line in out.stdout.split()]


def focused_x_window():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip().isdigit() else None


def focus_x_window(xid, timeout=5):
    """Gives the X input focus to a window, as a window manager would on a click (the virtual
    display has no window manager, and Wine activates the window that receives the focus),
    and waits until the X server says it has it."""
    xdotool("windowfocus", xid)
    started = time.monotonic()
    end = started + time_factor.scaled(timeout)
    while (focused := focused_x_window()) != xid:
        if time.monotonic() > end:
            name = subprocess.run(["xdotool", "getwindowname", str(focused)], capture_output=True,
                                  text=True).stdout.strip() if focused else None
            raise AssertionError(f"the X window {xid} did not get the focus within {end - started:.1f} s "
                                 f"(the focus is on {focused}: {name!r})")
        time.sleep(0.05)
    time_factor.note_if_slow(f"the X focus on {xid}", started, timeout)


class Image:
    """A screenshot region as RGB bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def level(self, x, y):
        r, g, b = self.pixel(x, y)
        return (r + g + b) // 3

    def non_black_share(self, step=4):
        samples = lit = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                samples += 1
                lit += self.level(x, y) > 24
        return lit / max(1, samples)

    def frame_number(self, mirrored=False, turned=0, flipped=False):
        """The number the virtual camera writes into its picture: a band across the top sixth
        of 16 black/white blocks, most significant bit on the left (on the right in a picture
        mirrored left to right). A picture flipped upside down and then turned clockwise by 90,
        180 or 270 degrees (as the camera's mounting is corrected, before the mirror) is read
        where those put the band. None when unreadable."""
        # The camera's picture, before it was flipped and turned.
        width, height = (self.height, self.width) if turned in (90, 270) else (self.width, self.height)
        if width < 32 or height < 12:
            return None
        y = max(8, height // 6) // 2
        number = 0
        for bit in range(16):
            x, row = (2 * bit + 1) * width // 32, y
            if flipped:
                row = height - 1 - row
            x, row = {0: (x, row), 90: (height - 1 - row, x), 180: (width - 1 - x, height - 1 - row),
                      270: (row, width - 1 - x)}[turned]
            if mirrored:
                x = self.width - 1 - x
            level = self.level(x, row)
            if 64 < level < 192:
                return None
            number = (number << 1) | (1 if level >= 192 else 0)
        return number


def grab_when_still(rect, timeout=5, what="the screen"):
    """A screenshot of rect once it is drawn and no longer changes: two grabs in a row alike,
    and not all one colour."""
    started = time.monotonic()
    end = started + time_factor.scaled(timeout)
    last = grab(rect)
    while True:
        time.sleep(0.1)
        image = grab(rect)
        if image.rgb == last.rgb and len(set(image.rgb[::97])) > 1:
            time_factor.note_if_slow(f"{what} to be drawn and still", started, timeout)
            return image
        if time.monotonic() > end:
            raise AssertionError(f"{what} was still changing (or blank) after {end - started:.1f} s")
        last = image


def grab(rect):
    """A screenshot of the screen rectangle [left, top, right, bottom]."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    out = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True)
    return Image(width, height, out.stdout[: width * height * 3])


def save_screenshot(path, rect=None):
    args = ["import", "-window", "root"]
    if rect:
        left, top, right, bottom = rect
        args += ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
    subprocess.run(args + [path], check=True, capture_output=True)


def _ocr(rect, negate=False, single_line=True):
    with tempfile.TemporaryDirectory() as folder:
        return ocr_shot(text_shot(rect, os.path.join(folder, "text.png"), negate), single_line)


def text_shot(rect, path, negate=False):
    """A screenshot of rect prepared for OCR (scaled up four times, grey, negated for light
    text on dark), saved at path; read it with ocr_shot."""
    left, top, right, bottom = rect
    subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
                    "-resize", "400%", "-colorspace", "Gray", *(["-negate"] if negate else []), path], check=True,
                   capture_output=True)
    return path


def ocr_shot(path, single_line=True):
    # One thread: tesseract's OpenMP workers wait for each other by spinning, and on a machine
    # with more runnable processes than cores a reading of a menu then takes minutes, not
    # seconds (the text read is the same).
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    out = subprocess.run(["tesseract", path, "-", "--psm", "7" if single_line else "6"], capture_output=True, text=True,
                         env=env)
    return out.stdout.strip()


def read_text(rect, single_line=True):
    """Text on the screen in a rectangle, read by OCR from a screenshot scaled up four times."""
    return _ocr(rect, single_line=single_line)


MENU_BORDER = 3
MENU_ITEM_HEIGHT = 22
MENU_SEPARATOR_HEIGHT = 7
MENU_ICON_COLUMN = (4, 24)


def _separator_at(image, top):
    """True when a separator row starts at top: a thin line across the text column in its
    middle, the menu's plain colour above and below it."""
    if top + MENU_SEPARATOR_HEIGHT > image.height:
        return False
    xs = range(MENU_ICON_COLUMN[1] + 12, image.width - 8, 3)
    middle = top + MENU_SEPARATOR_HEIGHT // 2
    line = [image.level(x, middle) for x in xs]
    around = [image.level(x, y) for y in (top, top + 1, middle + 2, middle + 3) for x in xs]
    return min(around) >= 200 and max(line) < 200


def read_menu(rect):
    """The items of an open popup menu without separators, top to bottom, as (caption read by
    OCR, checked), once it is drawn. A highlighted row (light text on a dark bar) is read in
    negative; a separator row (thinner) is passed over."""
    left, top, right, bottom = rect
    image = grab_when_still(rect, what="the open menu")
    items = []
    row_top = MENU_BORDER
    while row_top <= image.height - MENU_BORDER - MENU_ITEM_HEIGHT:
        if _separator_at(image, row_top):
            row_top += MENU_SEPARATOR_HEIGHT
            continue
        rows = range(row_top + 3, row_top + MENU_ITEM_HEIGHT - 3)
        levels = [image.level(x, y) for y in rows for x in range(MENU_ICON_COLUMN[1] + 4, image.width - 4, 3)]
        highlighted = sum(levels) / len(levels) < 170
        text = _ocr((left + MENU_ICON_COLUMN[1], top + row_top, right - MENU_BORDER, top + row_top + MENU_ITEM_HEIGHT),
                    negate=highlighted)
        mark = sum(image.level(x, y) < 80 for y in rows for x in range(*MENU_ICON_COLUMN))
        items.append((text, mark > 4))
        row_top += MENU_ITEM_HEIGHT
    return items
