#!/usr/bin/env python3
"""Packs a folder into a zip that comes out the same byte for byte from the same files: the
names sorted, every entry dated 1 January 2026, the same permissions for every file, no
folder entries and no extra fields. Usage: make-zip.py <folder> <zip>"""
import os
import sys
import zipfile

DATE = (2026, 1, 1, 0, 0, 0)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, target = sys.argv[1:]
    names = []
    for root, _, files in os.walk(folder):
        for file in files:
            names.append(os.path.relpath(os.path.join(root, file), folder).replace(os.sep, "/"))
    partial = target + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(names):
            entry = zipfile.ZipInfo(name, DATE)
            entry.create_system = 0  # made on "MS-DOS": Windows' own unzip expects that
            entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
