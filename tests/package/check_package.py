#!/usr/bin/env python3
"""The release zips as a Windows user gets them.

Makes the zips from the flavours already built (scripts/package.sh --no-build) twice and
checks that both runs give the same bytes; checks each zip's listing, its text files (CRLF,
the README and the licence whole), its binaries (the flavour's machine, stripped, the version
record agreeing with the zip's name). Then unpacks the 64-bit zip into a fresh folder and
starts it in a fresh Wine prefix, made as the project's prefix script makes one but without
the project's AVI stand-ins (a user's Windows has its own): the packaged tool registers the
packaged virtual devices, the packaged Tolvi.exe shows a moving picture and is closed by its
close box. Nothing is recorded there.

Expects what scripts/test.sh provides: DISPLAY (a virtual display) and both flavours built.
Usage: check_package.py --root <source> --build <folder holding win64 and win32> --version <v>
                        --work <folder>
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import run_e2e  # noqa: E402
from driver.tolvi import DriverError, expect, ok  # noqa: E402
from window_probe_client import run_windows_program, windows_path, wine_command  # noqa: E402

TEXTS = ["LICENSE.txt", "README.txt", "virtual-devices/README.txt"]
BINARIES = ["Tolvi.exe", "virtual-devices/tolvi-devices.exe", "virtual-devices/tolvi-vdev.dll"]
LISTING = sorted(TEXTS + BINARIES)
MACHINES = {"win64": 0x8664, "win32": 0x014C}
BOM = b"\xef\xbb\xbf"

VIRTUAL_DEVICE_CLSID = "{BCC10C59-B794-4575-BF85-A89558E92B6D}"
AVI_MUX_CLSID = "{E2510970-F137-11CE-8B67-00AA00A3F1A6}"
FILE_WRITER_CLSID = "{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"

# Started as a double click starts it, shows the camera's moving picture, closed by its close box.
STEPS = [("devices", "default"), ("start",), ("picture_moves",), ("close_box",), ("exits",)]


def is_crlf(data):
    """Every line ended by CR LF, and no CR elsewhere."""
    return data.endswith(b"\r\n") and data.count(b"\r") == data.count(b"\n") == data.count(b"\r\n")


def pe_header(data):
    """(machine, symbol count, section names, file version as text) of a PE file."""
    if data[:2] != b"MZ":
        raise DriverError("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise DriverError("not a Windows program (no PE header)")
    machine, sections, _, symbols_at, symbols, optional_size = struct.unpack_from("<HHIIIH", data, pe + 4)
    table = pe + 24 + optional_size
    strings = symbols_at + 18 * symbols  # the string table follows the symbols

    def name(short):
        # A name longer than eight characters stands in the string table: "/<offset>".
        if not short.startswith("/") or not symbols_at:
            return short
        start = strings + int(short[1:])
        return data[start:data.index(b"\0", start)].decode("latin-1")

    names = [name(data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1")) for i in range(sections)]
    version = None
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    if fixed >= 0:
        high, low = struct.unpack_from("<II", data, fixed + 8)
        version = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    return machine, symbols, names, version


def link_time(data):
    """The time stamp in a PE file's header (the link's; strip writes its own unless told)."""
    return struct.unpack_from("<I", data, struct.unpack_from("<I", data, 0x3C)[0] + 8)[0]


def make_zips(root, build, dist):
    shutil.rmtree(dist, ignore_errors=True)
    done = subprocess.run([os.path.join(root, "scripts", "package.sh"), "--no-build", "--dist", dist],
                          env=dict(os.environ, TOLVI_BUILD=build), capture_output=True, text=True)
    expect(done.returncode == 0, f"package.sh --no-build made the zips in {dist}" +
           ("" if done.returncode == 0 else f" (exit code {done.returncode}: {done.stderr.strip()})"))


def check_zip(path, flavour, version, root, build):
    with zipfile.ZipFile(path) as archive:
        names = sorted(archive.namelist())
        expect(names == LISTING, f"{os.path.basename(path)} holds exactly {', '.join(LISTING)}" +
               ("" if names == LISTING else f" (it holds {', '.join(names)})"))
        expect(archive.testzip() is None, f"{os.path.basename(path)}: every entry's CRC is right")
        files = {name: archive.read(name) for name in names}
    for name in TEXTS:
        expect(is_crlf(files[name]), f"{flavour}: {name} has CRLF line ends throughout")
    readme = files["README.txt"].removeprefix(BOM).replace(b"\r\n", b"\n")
    expect(readme == open(os.path.join(root, "README.md"), "rb").read(), f"{flavour}: README.txt is the README whole")
    licence = files["LICENSE.txt"].decode("ascii")
    expect(licence.startswith("MIT License") and "Copyright (c) 2026 the Tolvi developers" in licence,
           f"{flavour}: LICENSE.txt is the MIT licence of the Tolvi developers")
    note = files["virtual-devices/README.txt"].decode("utf-8")
    expect("tolvi-devices unregister" in note and "without a camera" in note,
           f"{flavour}: the devices' note says when to use them and how to unregister them")
    for name in BINARIES:
        machine, symbols, sections, _ = pe_header(files[name])
        expect(machine == MACHINES[flavour], f"{flavour}: {name} is built for its machine (0x{machine:04X})")
        debugging = [section for section in sections if section.startswith((".debug", "/"))]
        expect(symbols == 0 and not debugging,
               f"{flavour}: {name} is stripped (symbols: {symbols}, debugging sections: {debugging})")
        # Made again from the same build, the zip must come out the same: the strip keeps the time.
        built = open(os.path.join(build, flavour, "bin", os.path.basename(name)), "rb").read()
        expect(link_time(files[name]) == link_time(built), f"{flavour}: {name} keeps the build's link time")
    record = pe_header(files["Tolvi.exe"])[3]
    parts = version.split(".")
    expect(record == ".".join(parts + ["0"] * (4 - len(parts))),
           f"{flavour}: Tolvi.exe's version record says {record}, the zip's name {version}")


def unpack(path, folder):
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(path) as archive:
        archive.extractall(folder)
    ok(f"unpacked {os.path.basename(path)} into {folder}")


def registered_server(clsid):
    """The DLL registered for the class clsid in the prefix, or "" when none is."""
    code, output = run_windows_program(["reg", "query", f"HKCR\\CLSID\\{clsid}\\InprocServer32", "/ve"], timeout=60)
    found = re.search(r"REG_(?:EXPAND_)?SZ[ \t]+(.*)$", output, re.MULTILINE) if code == 0 else None
    return found.group(1).strip() if found else ""


def fresh_prefix(root, prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    os.environ["WINEPREFIX"] = os.environ["TOLVI_WINEPREFIX"] = prefix
    done = subprocess.run([os.path.join(root, "scripts", "wine-prefix.sh"), "--without-standins"], capture_output=True,
                          text=True, timeout=600, stdin=subprocess.DEVNULL)
    expect(done.returncode == 0, f"a fresh Wine prefix made at {prefix}" +
           ("" if done.returncode == 0 else f" (exit code {done.returncode}: {done.stderr.strip()})"))
    # One wineserver for the rest, and Wine's background processes started away from our output.
    subprocess.run([wineserver_command(), "-p"], check=True)
    subprocess.run([wine_command(), "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    for clsid, what in ((AVI_MUX_CLSID, "AVI multiplexer"), (FILE_WRITER_CLSID, "file writer")):
        server = registered_server(clsid)
        expect("tolvi" not in server.lower(), f"the fresh prefix has Wine's own {what} ({server or 'not registered'})")


def wineserver_command():
    for candidate in ("/usr/lib/wine/wineserver64", shutil.which("wineserver") or "", "/usr/lib/wine/wineserver"):
        if candidate and os.path.exists(candidate):
            return candidate
    raise RuntimeError("Wine's wineserver is not installed")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--root", "--build", "--version", "--work"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        parser.error("DISPLAY is not set: run through scripts/test.sh")
    work = os.path.abspath(options.work)
    os.makedirs(work, exist_ok=True)
    zips = {flavour: f"Tolvi-{options.version}-{flavour}.zip" for flavour in MACHINES}
    prefix = os.path.join(work, "prefix")
    passed = False
    try:
        print("== the zips", flush=True)
        make_zips(options.root, options.build, os.path.join(work, "dist"))
        make_zips(options.root, options.build, os.path.join(work, "dist-again"))
        for flavour, name in zips.items():
            first = os.path.join(work, "dist", name)
            expect(os.path.isfile(first), f"{name} was made")
            again = open(os.path.join(work, "dist-again", name), "rb").read()
            expect(open(first, "rb").read() == again, f"{name} comes out the same byte for byte when made again")
            check_zip(first, flavour, options.version, options.root, options.build)

        print("== the 64-bit zip unpacked, in a fresh Wine prefix", flush=True)
        unpacked = os.path.join(work, "Tolvi")
        unpack(os.path.join(work, "dist", zips["win64"]), unpacked)
        fresh_prefix(options.root, prefix)
        result = run_e2e.run("release", os.path.join(options.build, "win64", "bin"), work, STEPS, unpacked)
        if result != 0:
            return result
        dll = os.path.join(unpacked, "virtual-devices", "tolvi-vdev.dll")
        server = registered_server(VIRTUAL_DEVICE_CLSID)
        expect(server.lower() == windows_path(dll).lower(),
               f"the virtual devices are the unpacked DLL {windows_path(dll)} (registered: {server})")
        print("PASSED: the release zips", flush=True)
        passed = True
        return 0
    except (DriverError, subprocess.SubprocessError, OSError) as error:
        print(f"FAIL: {error}", flush=True)
        return 1
    finally:
        if os.environ.get("WINEPREFIX") == prefix:
            subprocess.run([wineserver_command(), "-k"], capture_output=True)
            subprocess.run([wineserver_command(), "-w"], capture_output=True, timeout=60)
        # A prefix takes some 700 MB: kept only when something failed, to be looked into.
        if passed:
            shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
