"""The verbs of the sound level meter at the right end of the status bar, mixed into Steps
(steps.py): the level it shows, read from the screen, or that it is not drawn at all."""
from . import desktop
from .tolvi import ok, wait_until

# The meter's look (app/sound_level_display.cpp): a dark track, lit from its left up to the
# level in three colours (up to -18 dB, to -6 dB, above), on a scale of -60 to 0 dB.
METER_TRACK = (45, 45, 45)
METER_LIT = {(0, 170, 0), (230, 190, 0), (220, 30, 30)}
FLOOR_DB = -60.0


def meter_level(image):
    """The level in dB the meter in a screenshot of the status bar's client area shows, or
    None when the bar holds no meter: along the track's middle row, the first run of track and
    lit pixels, lit from its left."""
    y = image.height // 2 + 1  # the part's inside starts below the pane's top border
    run = lit = 0
    for x in range(image.width):
        pixel = image.pixel(x, y)
        if pixel in METER_LIT and lit == run:
            lit += 1
        elif pixel not in METER_LIT and pixel != METER_TRACK:
            if run:
                break
            continue
        run += 1
    if run < 10:
        return None
    return FLOOR_DB - FLOOR_DB * lit / run


class MeterSteps:
    def _meter_level(self):
        return meter_level(desktop.grab(self.tolvi.child("TolviStatusBar")["client"]))

    def sound_meter_reads(self, low, high):
        """The meter comes to show a level from low to high dB (it is redrawn ten times a
        second; the sound starts with the graph)."""
        readings = []

        def in_range():
            readings.append(self._meter_level())
            return readings[-1] is not None and low <= readings[-1] <= high

        wait_until(in_range, 10, f"the status bar's meter to read {low} to {high} dB",
                   explain=lambda: f"it read {readings[-1]}")
        ok(f"the status bar's meter reads {readings[-1]:.1f} dB")

    def no_sound_meter(self):
        """The status bar shows no meter (none is drawn, not even an empty one)."""
        readings = []

        def gone():
            readings.append(self._meter_level())
            return readings[-1] is None

        wait_until(gone, 5, "the status bar to show no meter", explain=lambda: f"it reads {readings[-1]} dB")
        ok("the status bar shows no meter")
