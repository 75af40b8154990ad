"""What a user does with Tolvi and what must come of it, as data: each scenario names the
virtual device set it runs with and its steps, (verb, arguments...), done in order by
driver/steps.py. A check that fails ends the scenario."""

CAMERA = "Tolvi Virtual Camera"
MIC = "Tolvi Virtual Microphone"

# The virtual camera's first format and the microphone's first, as the AVI checker names them.
VGA_RGB24 = ["--video", "640x480", "--fps", "30", "--frame-numbers"]
QVGA_RGB24 = ["--video", "320x240", "--fps", "30", "--frame-numbers"]
TONE = ["--audio-rate", "44100", "--audio-channels", "2", "--audio-bits", "16", "--tone", "1000"]


def started(device_set="default"):
    return [("devices", device_set), ("start",), ("picture_moves",)]


def closed_while_recording(close):
    """Three seconds of recording, then the program closed by the step close: the file is
    complete, and holds those three seconds."""
    return {
        "steps": started() + [
            ("menu", "Audio", 1),
            ("record", "closed.avi"),
            ("until_recorded", 3),
            close,
            ("exits",),
            ("file_ok", "closed.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync", "--min-duration", "2.5"),
        ],
    }


def recorded_by_keys(avi, png, seconds):
    """Ctrl+Alt+F9 starts a recording and Ctrl+Alt+F11 saves a picture, each into a new file
    named by the date and time (called avi and png in the later steps); seconds after the first
    press, Ctrl+Alt+F9 again stops the recording."""
    return [
        ("hotkey", "F9"),
        ("keyed_file", "avi", avi),
        ("status_has", r"Capture:.*\\\d+\.avi$"),
        ("hotkey", "F11"),
        ("keyed_file", "png", png),
        ("picture_file_ok", png, 640, 480),
        ("until_recorded", seconds),
        ("hotkey", "F9"),
        ("status_lacks", "Capture:"),
    ]


def rounds(count):
    """count rounds of use (Stop/Start, a camera pick with Start, a recording started and
    stopped) after five to warm up: windows, private memory and the handles of every type stay
    flat. Each round builds four preview graphs (two Starts, the pick's, and the one after the
    recording), one recording graph, picks a camera once (enumerated, bound, its formats
    listed) and answers one save dialog."""
    return {
        "steps": started("two-cameras-one-mic") + [
            ("cycles", 5, "round.avi"),  # warm-up: every code path has run once
            # Each reading is taken with the preview that follows the last recording running
            # (its renderer's window, the camera's stream thread, the committed allocators):
            # once the file is closed, that graph is still being built on a loaded machine.
            ("picture_moves",),
            ("figures_at", "start"),
            ("cycles", count, "round.avi"),
            ("picture_moves",),
            ("figures_at", "end"),
            # Less than 1 % over 200 rounds: 0.005 % a round (private memory: and eight pages
            # of high-water marks, figures_flat).
            ("figures_flat", "start", "end", 0.005, 4, 1, 1, 1),
            ("picture_moves",),
        ],
    }


SCENARIOS = {
    # The picture comes up by itself and the Video menu lists the set's cameras, the first checked.
    "start": {
        "steps": started("two-cameras-one-mic") + [
            ("screenshot", "start"),
            ("status_has", r"Time:\d+:\d+:\d+:\d+"),
            ("status_time_advances",),
            ("menu_lists", "Video", "Tolvi Camera A", "Tolvi Camera B", "Properties..."),
        ],
    },
    # Video > Properties... shows the camera's own "Picture" page in a frame over the window; the
    # preview goes on while it is open, and the brightness moved on the page and applied makes
    # the picture on the screen brighter at once. Escape closes the frame.
    "camera-properties": {
        "steps": started() + [
            ("picture_level", "before"),
            ("menu", "Video", 1),  # the one camera, then (past the separator) Properties...
            ("property_frame", CAMERA, "TolviCameraPage", "Picture"),
            # Brightness +20: black turns dark grey, still read as black in the frame number.
            ("frame_scroll", 100, 2),
            ("picture_brighter", "before", 10),
            ("picture_moves_beside_frame",),
            ("frame_closed_with", "Escape"),
            ("picture_brighter", "before", 10),
            ("picture_moves",),
            ("no_error_box",),
        ],
    },
    # Ten seconds with sound, then Stop Capture Avi: the window stays in front, the whole file
    # decodes, picture and tone present, both about ten seconds long.
    "record-with-sound": {
        "steps": started() + [
            ("menu", "Audio", 1),
            ("record", "ten-seconds.avi"),
            ("status_has", r"Capture:.*ten-seconds"),
            ("status_time_advances",),
            ("screenshot", "recording"),
            ("until_recorded", 10),
            ("menu", "File", "Stop Capture Avi"),
            ("stays_in_front",),
            ("status_lacks", "Capture"),
            ("picture_moves",),
            ("file_ok", "ten-seconds.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync",
             "--min-duration", "9.5", "--duration", "10.5", "--duration-tolerance", "1"),
        ],
    },
    # A camera picked while recording ends the first file and leaves the window in front; the
    # format picked then is the second file's; a format picked while recording waits for the
    # next start.
    "switch-while-recording": {
        "steps": started("two-cameras-one-mic") + [
            ("menu", "Audio", 1),
            ("record", "first.avi"),
            ("until_recorded", 3),
            ("menu", "Video", 1),
            ("stays_in_front",),
            ("menu", "Video Formats", 2),
            ("menu", "File", "Start"),
            ("picture_moves",),
            ("record", "second.avi"),
            ("until_recorded", 3),
            ("menu", "Video Formats", 3),
            ("until_recorded", 4),  # recording on after the pick
            ("menu", "File", "Stop Capture Avi"),
            ("no_error_box",),
            ("file_ok", "first.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync", "--min-duration", "2.5"),
            ("file_ok", "second.avi", *QVGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync", "--min-duration", "3.5"),
        ],
    },
    # The overlay: 80 % transparency, click-through on and off (off through the tray icon's
    # menu), the compact view and back, always on top, and the picture dragged.
    "overlay": {
        "steps": [("window_beneath",)] + started() + [
            ("context", "透明度", "80%"),
            ("window", dict(alpha=51, click_through=False)),
            ("context", "鼠标穿透"),
            ("window", dict(alpha=51, click_through=True)),
            ("clicks_reach_beneath", True),
            ("tray", "鼠标穿透"),
            ("window", dict(alpha=51, click_through=False)),
            ("tray_double_click",),  # Tolvi back in front of Notepad
            ("clicks_reach_beneath", False),
            ("context", "透明度", "0%"),
            ("window", dict(alpha=255)),
            ("context", "简单/标准界面"),
            ("window", dict(menu=False, caption=False)),
            ("picture_moves",),
            ("screenshot", "compact-view"),
            ("drag_picture", 60, 40),
            ("context", "简单/标准界面"),
            ("window", dict(menu=True, caption=True)),
            ("context", "窗口位置", "前端"),
            ("window", dict(topmost=True)),
            ("context", "窗口位置", "标准"),
            ("window", dict(topmost=False)),
            ("context", "隐藏/显示"),
            ("window", dict(visible=False)),
            ("tray_double_click",),
            ("window", dict(visible=True)),
            ("resize_by", 120, 80),  # a size of its own first, then the original one back
            ("context", "还原大小"),
            ("client_size", 640, 500),
        ],
    },
    # The window's shape: in the compact view at 80 % transparency a circle, then rounded
    # corners, then the rectangle again; rounded corners in the standard view round the whole
    # window. Where the outline cuts the window, the pointer and the screen find what is beneath.
    "shape": {
        "steps": [("screen_beneath",)] + started() + [
            ("context", "简单/标准界面"),
            ("window", dict(menu=False, caption=False)),
            ("context", "透明度", "80%"),
            ("window", dict(alpha=51)),
            ("context", "形状", "圆形"),
            ("shape_is", "circle"),
            ("context", "形状", "圆角"),
            ("shape_is", "rounded"),
            ("context", "形状", "矩形"),
            ("shape_is", "rectangle"),
            ("context", "形状", "圆形"),
            ("context", "简单/标准界面"),
            ("window", dict(menu=True, caption=True)),
            ("shape_is", "rounded"),  # the circle keeps the standard view's bars: rounded corners
            ("context", "形状", "矩形"),
            ("shape_is", "rectangle"),
        ],
    },
    # The way back from click-through: with Notepad in front and the mouse going through Tolvi,
    # Ctrl+Alt+F12 turns click-through off and brings Tolvi to the front; a second press turns
    # it on again, a third off. The context menu shows the keys at the right of 鼠标穿透.
    "hotkey": {
        "steps": [("window_beneath",)] + started() + [
            ("context_shortcut", True),
            ("context", "鼠标穿透"),
            ("window", dict(click_through=True)),
            ("clicks_reach_beneath", True),
            ("hotkey",),
            ("window", dict(click_through=False)),
            ("front_is", "TolviForm"),
            ("clicks_reach_beneath", False),
            ("hotkey",),
            ("window", dict(click_through=True)),
            ("hotkey",),
            ("window", dict(click_through=False)),
        ],
    },
    # Another program holds Ctrl+Alt+F12 before Tolvi starts: no error box, no shortcut in the
    # context menu, and the keys stay the other program's.
    "hotkey-taken": {
        "steps": [("hotkey_held_elsewhere",)] + started() + [
            ("no_error_box",),
            ("context_shortcut", False),
            ("context", "鼠标穿透"),
            ("window", dict(click_through=True)),
            ("hotkey",),
            ("holder_got_hotkey",),
            ("window", dict(click_through=True)),
            ("tray", "鼠标穿透"),
            ("window", dict(click_through=False)),
        ],
    },
    # Ctrl+Alt+F9 and Ctrl+Alt+F11 pressed while Notepad has the focus, first with click-through
    # on, then with the window hidden too: each F9 starts a recording without a dialog in the
    # last recording's folder, named by the date and time, and the next stops it whole; F11
    # saves the picture beside it. The second round's files are new ones, the first round's
    # stay as they were. The File menu shows both keys.
    "recording-hotkeys": {
        "steps": [("window_beneath",)] + started() + [
            ("menu_shows", "File", "Ctrl+Alt+F9", "Ctrl+Alt+F11"),
            ("menu", "Audio", 1),
            ("record", "by-dialog.avi"),
            ("until_recorded", 1),
            ("menu", "File", "Stop Capture Avi"),
            ("context", "鼠标穿透"),
            ("clicks_reach_beneath", True),
        ] + recorded_by_keys("keyed.avi", "keyed.png", 3) + [
            ("file_ok", "keyed.avi", *VGA_RGB24, *TONE, "--sync", "--min-duration", "2.5"),
            ("remember_file", "keyed.avi"),
            ("remember_file", "keyed.png"),
            ("tray", "隐藏/显示"),
            ("window", dict(visible=False)),
        ] + recorded_by_keys("second.avi", "second.png", 2) + [
            ("file_ok", "second.avi", *VGA_RGB24, *TONE, "--min-duration", "1.5"),
            ("file_unchanged", "keyed.avi"),
            ("file_unchanged", "keyed.png"),
        ],
    },
    # The keyboard alone: F10 and a letter open a menu of the bar; Shift+F10 and the Menu key
    # open the context menu at the picture in both views, and its items are picked with the
    # arrows and Return (click-through, which takes the mouse away, on and off again).
    "keyboard": {
        "steps": started() + [
            ("menu_bar_letter", "f", "File"),
            ("keyboard_context", "shift+F10", "鼠标穿透"),
            ("window", dict(click_through=True)),
            ("keyboard_context", "Menu", "鼠标穿透"),
            ("window", dict(click_through=False)),
            ("keyboard_context", "Menu", "简单/标准界面"),
            ("window", dict(menu=False, caption=False)),
            ("keyboard_context", "shift+F10", "鼠标穿透"),
            ("window", dict(click_through=True)),
            ("keyboard_context", "Menu", "鼠标穿透"),
            ("window", dict(click_through=False)),
            ("keyboard_context", "shift+F10", "简单/标准界面"),
            ("window", dict(menu=True, caption=True)),
            ("keyboard_context", "shift+F10", "透明度", "80%"),
            ("window", dict(alpha=51)),
            # A character typed in an owner-drawn menu picks the item it starts.
            ("keyboard_context_typed", "Menu", "透明度", "4"),
            ("window", dict(alpha=153)),
        ],
    },
    # A second start brings the first window to the front and leaves one process.
    "second-start": {
        "steps": started() + [
            ("window_beneath",),  # started later, Notepad is in front
            ("front_is", "Notepad"),
            ("second_start",),
        ],
    },
    # A camera lost while previewing: said once, the window answers, another camera goes on.
    "camera-lost-in-preview": {
        "steps": started("two-cameras-one-mic") + [
            ("fault", "Tolvi Camera A", "lost"),
            ("error_box", r"device is not connected"),
            ("responsive",),
            ("menu", "Video", 1),
            ("menu", "File", "Start"),
            ("picture_moves",),
            ("no_error_box",),
            ("fault", "Tolvi Camera A", "none"),  # the prefix's devices as the next test expects them
        ],
    },
    # A camera lost while recording: said once, the file so far is complete, the other camera
    # records again.
    "camera-lost-while-recording": {
        "steps": started("two-cameras-one-mic") + [
            ("menu", "Audio", 1),
            ("record", "lost.avi"),
            ("until_recorded", 3),
            ("fault", "Tolvi Camera A", "lost"),
            ("error_box", r"device is not connected"),
            ("responsive",),
            ("file_ok", "lost.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--min-duration", "2.5"),
            ("menu", "Video", 1),
            ("menu", "File", "Start"),
            ("picture_moves",),
            ("record", "after.avi"),
            ("until_recorded", 2),
            ("menu", "File", "Stop Capture Avi"),
            ("file_ok", "after.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync", "--min-duration", "1.5"),
            ("fault", "Tolvi Camera A", "none"),  # the prefix's devices as the next test expects them
        ],
    },
    # A camera lost while recording: the graph is stopped before the error box opens, so the
    # file is complete and the status line stands still while the box is on the screen; once
    # it is closed, the other camera previews.
    "camera-lost-box-open": {
        "steps": started("two-cameras-one-mic") + [
            ("menu", "Audio", 1),
            ("record", "lost-box-open.avi"),
            ("until_recorded", 3),
            ("fault", "Tolvi Camera A", "lost"),
            ("error_box_stays", r"device is not connected"),
            ("file_ok", "lost-box-open.avi", *VGA_RGB24, "--first-frame", "0", *TONE),
            ("status_still",),
            ("error_box_still_open",),
            ("dismiss_error_box",),
            ("menu", "Video", 1),
            ("menu", "File", "Start"),
            ("picture_moves",),
            ("status_lacks", "Capture"),
            ("fault", "Tolvi Camera A", "none"),
        ],
    },
    # A folder that cannot be written: the box names the path and the reason; no " Capture:";
    # Stop Capture Avi brings the preview back.
    "unwritable-folder": {
        "steps": [("read_only_folder", "locked")] + started() + [
            ("record", "locked/refused.avi"),
            ("error_box", r"Cannot record to Z:\\.*locked\\refused\.avi: \S"),
            ("status_lacks", "Capture"),
            ("menu", "File", "Stop Capture Avi"),
            ("picture_moves",),
            ("no_file", "locked/refused.avi"),
        ],
    },
    # A drive that fills while recording: said once, the file so far is complete and readable.
    "disk-fills": {
        "steps": [("small_drive", "t", 24)] + started() + [
            ("menu", "Audio", 1),
            ("record", "drive-t/full.avi"),
            ("error_box", r"Disk full"),
            ("responsive",),
            # 24 MB hold about 25 pictures of 640 x 480 with their sound.
            ("file_ok", "drive-t/full.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--min-frames", "15"),
        ],
    },
    # The mirrored preview: the frame number on the screen reads right to left while 镜像 is
    # on, through Stop/Start, a recording and a format pick; the recording made meanwhile has
    # the camera's own (unmirrored) frame numbers; once off, the picture reads normally again.
    "mirror": {
        "steps": started() + [
            ("picture_reads", False),
            ("context", "镜像"),
            ("picture_reads", True),
            ("screenshot", "mirrored"),
            ("menu", "File", "Stop"),
            ("menu", "File", "Start"),
            ("picture_reads", True),
            ("menu", "Audio", 1),
            ("record", "mirrored.avi"),
            ("picture_reads", True),
            ("until_recorded", 3),
            ("menu", "File", "Stop Capture Avi"),
            ("file_ok", "mirrored.avi", *VGA_RGB24, "--first-frame", "0", *TONE, "--min-duration", "2.5"),
            ("menu", "Video Formats", 2),
            ("menu", "File", "Stop"),
            ("menu", "File", "Start"),
            ("picture_reads", True),
            ("context", "镜像"),
            ("picture_reads", False),
        ],
    },
    # Save Picture: the camera's frame at its size as PNG, not mirrored even while the preview
    # is; a name typed without extension gets .png, and the recording's dialog still gives
    # .avi afterwards; a folder that cannot be written is reported with the path; nothing to
    # save (the item does nothing) after Stop.
    "save-picture": {
        "steps": [("read_only_folder", "locked")] + started() + [
            ("save_picture", "camera.png"),
            ("picture_file_ok", "camera.png", 640, 480),
            ("context", "镜像"),
            ("picture_reads", True),
            ("save_picture", "while-mirrored"),
            ("picture_file_ok", "while-mirrored.png", 640, 480),
            ("menu", "Audio", 1),
            ("record", "after-picture"),
            ("until_recorded", 2),
            ("menu", "File", "Stop Capture Avi"),
            ("file_ok", "after-picture.avi", *VGA_RGB24, "--first-frame", "0", *TONE),
            ("save_picture", "locked/refused.png"),
            ("error_box", r"Cannot save the picture to Z:\\.*locked\\refused\.png: \S"),
            ("no_file", "locked/refused.png"),
            ("menu", "File", "Stop"),
            ("save_picture_unavailable",),
        ],
    },
    # A recording whose process is killed from outside (TerminateProcess, by the probe) is
    # left incomplete. Started again, File > Repair Avi... writes a complete copy beside it
    # with every picture that was on the disk, and picture and sound up to the kill but what
    # the multiplexer still held (about the last second); the file itself stays as it was.
    # The copy is then said to be whole, and a file that is no AVI is refused; neither gets a
    # copy.
    "repair-after-kill": {
        "steps": started() + [
            ("menu", "Audio", 1),
            ("record", "killed.avi"),
            ("status_has", r"Capture:.*killed\.avi"),
            ("status_time_reaches", 5),
            ("killed_from_outside",),
            ("file_incomplete", "killed.avi"),
            ("start",),
            ("picture_moves",),
            ("repair", "killed.avi", r"The repaired copy is Z:\\.*\\killed \(repaired\)\.avi: \d+ frames"),
            ("picture_moves",),
            ("file_unchanged", "killed.avi"),
            ("recording_up_to_kill", "killed (repaired).avi", *VGA_RGB24, "--first-frame", "0", "--audio", *TONE),
            ("repair", "killed (repaired).avi", r"killed \(repaired\)\.avi is whole already"),
            ("no_file", "killed (repaired) (repaired).avi"),
            ("text_file", "notes.txt"),
            ("repair", "notes.txt", r"notes\.txt is not an AVI file"),
            ("no_file", "notes (repaired).avi"),
            ("no_error_box",),
        ],
    },
    # Twenty rounds of use, in every run: windows, private memory and handles stay flat.
    "twenty-rounds": rounds(20),
    # The same over two hundred rounds (label soak: bench/run_soak.sh).
    "two-hundred-rounds": rounds(200),
}

# Each way of closing while recording finishes the file.
SCENARIOS.update({
    "close-box-while-recording": closed_while_recording(("close_box",)),
    "alt-f4-while-recording": closed_while_recording(("keys", "alt+F4")),
    "tray-exit-while-recording": closed_while_recording(("tray", "关闭")),
})


# The desktop level. The shell's desktop window (two monitors side by side, its client area
# starting at x = -1280) is played by desktop_double.exe in a process of its own.
def on_the_desktop_while_recording(name):
    return [("desktop_double",)] + started() + [
        ("record", name),
        ("wait", 2),
        ("desktop_level",),
        ("recording_grows", name),
    ]


def desktop_ends_while_recording(how):
    """The shell ends while the window is on the desktop and records: the program comes back as a
    top-level window at the standard level, where it was, with its icon and a moving picture, and
    the file is complete."""
    return {
        "steps": on_the_desktop_while_recording("desktop.avi") + [
            ("end_desktop", how),
            ("back_at_standard_level",),
            ("picture_moves",),
            ("level_checked", "标准"),
            ("file_ok", "desktop.avi", *VGA_RGB24, "--first-frame", "0"),
        ],
    }


# MJPG as ffprobe names it, fourcc and codec, each picture numbered in its slot.
MJPG_VGA = ["--video", "640x480", "--fps", "30", "--codec", "mjpeg", "--fourcc", "MJPG", "--frame-numbers"]

SCENARIOS.update({
    # File > Compression > MJPEG, then five seconds with sound: every frame a JPEG (ffprobe reads
    # codec mjpeg, fourcc MJPG), the numbers in order from the first, the tone in step.
    "record-mjpeg": {
        "steps": started() + [
            ("compression", "MJPEG"),
            ("menu", "Audio", 1),
            ("record", "mjpeg.avi"),
            ("until_recorded", 5),
            ("menu", "File", "Stop Capture Avi"),
            ("picture_moves",),
            ("no_error_box",),
            ("file_ok", "mjpeg.avi", *MJPG_VGA, "--first-frame", "0", *TONE, "--sync", "--strict-sync", "--min-duration", "4.5"),
        ],
    },
    # The camera's own MJPG 640 x 480 (its sixth format): previewed through the MJPEG
    # Decompressor, recorded as it comes.
    "record-camera-mjpg": {
        "steps": started() + [
            ("menu", "Video Formats", 5),
            ("record", "camera-mjpg.avi"),
            ("picture_moves",),
            ("until_recorded", 5),
            ("menu", "File", "Stop Capture Avi"),
            ("no_error_box",),
            ("file_ok", "camera-mjpg.avi", *MJPG_VGA, "--first-frame", "0", "--min-duration", "4.5"),
        ],
    },
})

SCENARIOS.update({
    # 桌面 keeps the window's place on the screen; 标准 takes it back to the top level at the
    # same place, with the picture moving.
    "desktop-level": {
        "steps": [("desktop_double",)] + started() + [
            ("desktop_level",),
            ("level_from_desktop", "标准"),
            ("window", dict(topmost=False)),
            ("level_checked", "标准"),
            ("picture_moves",),
        ],
    },
    "desktop-closes-while-recording": desktop_ends_while_recording("close"),
    "desktop-crashes-while-recording": desktop_ends_while_recording("crash"),
    # A second start while the window is hidden on the desktop shows it there.
    "second-start-on-desktop": {
        "steps": [("desktop_double",)] + started() + [
            ("desktop_level",),
            ("context_on_desktop", "隐藏/显示"),
            ("hidden_on_desktop",),
            ("second_start_on_desktop",),
        ],
    },
    # Closed through the tray icon while on the desktop and recording: the program ends (it is
    # not taken for a window lost with the desktop) and the file is complete.
    "tray-exit-on-desktop": {
        "steps": on_the_desktop_while_recording("closed.avi") + [
            ("tray_on_desktop", "关闭"),
            ("exits",),
            ("file_ok", "closed.avi", *VGA_RGB24, "--first-frame", "0"),
        ],
    },
    # The session ends while the window is on the desktop and records: the file is complete.
    "session-end-on-desktop": {
        "steps": on_the_desktop_while_recording("session.avi") + [
            ("end_session",),
            ("file_ok", "session.avi", *VGA_RGB24, "--first-frame", "0"),
        ],
    },
    # The sound level meter: none in the status bar without a sound device; with the
    # microphone chosen, its tone (a sine at half of full scale: -6 dB) in the preview and while
    # recording, the status line's time beside it; gone again with "<none>".
    "sound-meter": {
        "steps": started() + [
            ("status_has", r"^Time:"),
            ("no_sound_meter",),
            ("menu", "Audio", 1),
            ("menu", "File", "Start"),
            ("sound_meter_reads", -8, -4),
            ("status_has", r"^Time:\d+:\d+:\d+:\d+$"),
            ("screenshot", "sound-meter"),
            ("record", "metered.avi"),
            ("status_has", r"Capture:.*metered"),
            ("sound_meter_reads", -8, -4),
            ("menu", "File", "Stop Capture Avi"),
            ("menu", "Audio", 0),
            ("no_sound_meter",),
        ],
    },
})

SCENARIOS.update({
    # Thirty seconds of recording with sound (320 x 240), paused three times through the File
    # menu: while paused the item reads "Resume Capture Avi" and the status line's time stands
    # still, marked as paused. The file plays the thirty seconds less the pauses, whole, its
    # frame numbers jumping forward at each resume, the sound ending with the picture (0.05 s).
    "record-with-pauses": {
        "steps": started() + [
            ("menu", "Video Formats", 2),
            ("menu", "Audio", 1),
            ("record", "paused.avi"),
            ("until_recorded", 4),
            ("pause_recording",),
            ("status_has", r"Time:[\d:]+ \(Paused\) Capture:.*paused"),
            ("status_still",),
            ("pause_item_reads", "Resume Capture Avi"),
            ("resume_recording",),
            ("status_lacks", "Paused"),
            ("status_time_advances",),
            ("pause_recording",),
            ("wait", 2),
            ("resume_recording",),
            ("wait", 4),
            ("pause_recording",),
            ("wait", 3),
            ("resume_recording",),
            ("until_recorded", 30),
            ("stop_recording",),
            ("status_lacks", "Capture"),
            ("paused_file_ok", "paused.avi", *QVGA_RGB24, "--first-frame", "0", *TONE, "--sync", "--strict-sync",
             "--sync-tolerance", "0.05"),
        ],
    },
    # 旋转 and 上下翻转 correct how the camera is mounted: at 90° the picture stands turned on the
    # screen, keeping its shape, and the recording holds 480 x 640 frames, the camera's turned;
    # flipped too, through a format pick and Stop/Start, the saved picture is the frame turned and
    # flipped; at 0° unflipped the picture reads as the camera's again.
    "rotation": {
        "steps": started() + [
            ("context", "旋转", "90°"),
            ("picture_reads", False, 90),
            ("screenshot", "turned-90"),
            ("record", "turned.avi"),
            ("until_recorded", 3),
            ("menu", "File", "Stop Capture Avi"),
            ("file_ok", "turned.avi", "--video", "480x640", "--fps", "30", "--frame-numbers", "--turned", "90",
             "--first-frame", "0", "--min-duration", "2.5"),
            ("context", "上下翻转"),
            ("picture_reads", False, 90, True),
            ("menu", "Video Formats", 2),
            ("menu", "File", "Stop"),
            ("menu", "File", "Start"),
            ("picture_reads", False, 90, True),
            ("save_picture", "turned-flipped.png"),
            ("picture_file_ok", "turned-flipped.png", 240, 320, False, 90, True),
            ("context", "旋转", "0°"),
            ("context", "上下翻转"),
            ("picture_reads", False),
        ],
    },
})

# MJPG at the two-camera set's second format, as ffprobe names it.
MJPG_QVGA = ["--video", "320x240", "--fps", "30", "--codec", "mjpeg", "--fourcc", "MJPG", "--frame-numbers"]

SCENARIOS.update({
    # File > Remember Settings: the camera, its format, the microphone, the compression and the
    # window (its place, level, transparency, view, shape, mirror) set through the menus come
    # back after the process is killed, click-through does not. Unchecked, the file goes and the
    # next start is the plain one.
    "remember-settings": {
        "steps": [("no_settings",)] + started("two-cameras-one-mic") + [
            ("place_noted", "at the start"),
            ("menu", "File", "Remember Settings"),
            ("settings_written", dict(Version=1)),
            ("menu", "Video", 1),  # Tolvi Camera B
            ("menu", "Video Formats", 2),  # its 320 x 240
            ("menu", "Audio", 1),
            ("compression", "MJPEG"),
            ("menu", "File", "Start"),
            ("picture_moves",),
            ("context", "透明度", "80%"),
            ("context", "镜像"),
            ("context", "形状", "圆角"),
            ("context", "旋转", "180°"),
            ("context", "窗口位置", "前端"),
            ("drag_picture", -200, -150),
            ("context", "简单/标准界面"),
            ("context", "鼠标穿透"),
            ("window", dict(alpha=51, click_through=True, topmost=True, menu=False, caption=False)),
            ("place_noted", "before the kill"),
            ("settings_written", dict(Transparency=80, Mirror=1, Shape="Rounded", Level="Front", CompactView=1,
             Compression="MJPEG", Rotation=180)),
            ("killed",),
            ("start",),
            ("picture_reads", True, 180),  # mirrored and turned: the picture moves
            ("window", dict(alpha=51, click_through=False, topmost=True, menu=False, caption=False)),
            ("place_is", "before the kill"),
            ("context", "简单/标准界面"),
            ("menu_checks", "File", "Remember Settings", True),
            ("menu_checks", "Video", "Tolvi Camera B", True),
            ("record", "restored.avi"),
            ("until_recorded", 3),
            ("menu", "File", "Stop Capture Avi"),
            ("file_ok", "restored.avi", *MJPG_QVGA, "--turned", "180", *TONE, "--sync", "--min-duration", "2.5"),
            ("menu", "File", "Remember Settings"),
            ("no_settings_file",),
            ("killed",),
            ("start",),
            ("picture_moves",),
            ("window", dict(alpha=255, topmost=False, menu=True, caption=True)),
            ("place_is", "at the start"),
            ("picture_reads", False),
            ("menu_checks", "File", "Remember Settings", False),
            ("no_error_box",),
        ],
    },
    # A settings file that is no settings file is set aside and the start is the plain one; a
    # camera no longer there gives the first camera and a place off every monitor the centred
    # window, the rest restored; a value out of range sets the file aside.
    "remember-settings-fallbacks": {
        "steps": [("no_settings",), ("settings_file", b"\x00\xffTolvi\r\nnot a setting\r\n")] +
                 started("two-cameras-one-mic") + [
            ("settings_set_aside",),
            ("no_error_box",),
            ("place_noted", "centred"),
            ("window", dict(alpha=255, topmost=False, menu=True, caption=True)),
            ("menu_checks", "File", "Remember Settings", False),
            ("menu", "File", "Remember Settings"),
            ("menu", "Video", 1),  # Tolvi Camera B
            ("menu", "File", "Start"),
            ("context", "透明度", "80%"),
            ("drag_picture", -200, -150),
            ("place_noted", "dragged"),
            ("place_saved", "dragged"),  # a move alone is written
            ("settings_written", dict(Transparency=80)),
            ("killed",),
            ("settings_edited", dict(Left=5000, Top=4000)),
            ("devices", "default"),  # Tolvi Camera B is gone
            ("start",),
            ("picture_moves",),
            ("place_is", "centred"),
            ("window", dict(alpha=51)),
            ("menu_lists", "Video", CAMERA, "Properties..."),
            ("no_error_box",),
            ("killed",),
            ("settings_edited", dict(Transparency=50)),
            ("start",),
            ("picture_moves",),
            ("settings_set_aside",),
            ("window", dict(alpha=255)),
            ("no_error_box",),
        ],
    },
})

# The MP4 checker's reading of a recording of the first camera and microphone through the test
# encoders: H.264 and AAC in MP4, the pictures numbered in order from the first. The test H.264
# encoder (uncompressed macroblocks, 460 KB a picture) falls behind on a loaded machine, and
# the pictures that find the queue full are dropped: their count is not seen from outside, so
# gaps are allowed here (the pipeline's tests hold the file to the count).
MP4_VGA = ["--video", "640x480", "--audio", "--audio-rate", "44100", "--frame-numbers", "--first-frame", "0",
           "--dropped", "any"]

SCENARIOS.update({
    # File > Compression > MP4 (H.264), then ten seconds with sound, the file named without its
    # extension: the dialog makes it .mp4; sound and picture end within 0.1 s.
    "record-mp4": {
        "steps": started() + [
            ("compression", "MP4 (H.264)"),
            ("menu", "Audio", 1),
            ("record", "take"),
            ("until_recorded", 10),
            ("menu", "File", "Stop Capture Avi"),
            ("picture_moves",),
            ("no_error_box",),
            ("mp4_ok", "take.mp4", *MP4_VGA, "--sync-tolerance", "0.1", "--min-duration", "9.5"),
        ],
    },
    # The same recording killed from outside after 8 s plays its first 7 s, without repair.
    "mp4-killed": {
        "steps": started() + [
            ("compression", "MP4 (H.264)"),
            ("menu", "Audio", 1),
            ("record", "killed.mp4"),
            ("until_recorded", 8),
            ("killed_from_outside",),
            ("mp4_ok", "killed.mp4", *MP4_VGA, "--min-duration", "7.0"),
        ],
    },
    # Without an H.264 encoder MP4 is not offered, and a recording is an AVI as before.
    "mp4-not-offered": {
        "steps": [("without_encoders",)] + started() + [
            ("compression_lists", "None", "MJPEG", "Tolvi Grey Codec"),
            ("record", "plain"),
            ("until_recorded", 2),
            ("menu", "File", "Stop Capture Avi"),
            ("no_error_box",),
            ("file_ok", "plain.avi", *VGA_RGB24, "--first-frame", "0", "--min-duration", "1.5"),
        ],
    },
})
