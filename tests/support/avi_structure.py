"""Reads an AVI file's RIFF structure and checks that its sizes, counts and indexes agree
with the chunks the file holds, as a strict reader would (a decoder such as ffmpeg forgives
most of these faults). Used by avi_check.py; see tests/support/README.md.
"""
import struct

AVIF_HASINDEX = 0x10
AVI_INDEX_OF_CHUNKS = 0x01


class Chunk:
    def __init__(self, riff, at, fourcc, size):
        self.riff = riff  # number of the RIFF segment it is in
        self.at = at  # offset of its header
        self.fourcc = fourcc
        self.size = size


class Stream:
    def __init__(self, number, strh, strf):
        self.number = number
        (self.type, self.handler, _flags, _priority, _language, _initial, self.scale, self.rate, self.start,
         self.length, _buffer, _quality, self.sample_size) = struct.unpack_from("<4s4sIHHIIIIIIII", strh)
        self.block_align = struct.unpack_from("<H", strf, 12)[0] if self.type == b"auds" and len(strf) >= 14 else 0
        # A picture's compression: biCompression of its BITMAPINFOHEADER (a FOURCC, or 0 for RGB).
        self.compression = bytes(strf[16:20]) if self.type == b"vids" and len(strf) >= 20 else None
        # A picture's size as its BITMAPINFOHEADER says (biWidth, |biHeight|), and the frame
        # rectangle of strh (left, top, right, bottom).
        self.bitmap_size = None
        if self.type == b"vids" and len(strf) >= 12:
            bitmap_width, bitmap_height = struct.unpack_from("<ii", strf, 4)
            self.bitmap_size = (bitmap_width, abs(bitmap_height))
        self.frame = struct.unpack_from("<4h", strh, 48) if len(strh) >= 56 else None
        self.super_index = []  # (offset, size, duration)
        self.super_chunk_id = None

    @property
    def id_prefix(self):
        return b"%02d" % self.number


def fourcc_text(value):
    return value.decode("latin-1")


class AviStructure:
    """Parses the file at construction; check(checker) reports each finding."""

    def __init__(self, data):
        self.data = data
        self.problems = []  # what could not be parsed at all
        self.riffs = []  # (offset, size, form)
        self.tail = 0  # bytes after the RIFF chain
        self.streams = []
        self.avih_frames = None
        self.avih_flags = 0
        self.dmlh_frames = None
        self.movis = []  # (riff, offset of the LIST header, size)
        self.chunks = []  # stream data chunks in file order
        self.index_chunks = {}  # offset -> Chunk, for ix## chunks in movi lists
        self.idx1 = None  # list of (id, flags, offset, size)
        self._parse()

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def _parse(self):
        data, at = self.data, 0
        while at + 12 <= len(data) and data[at:at + 4] == b"RIFF":
            size = self.u32(at + 4)
            form = data[at + 8:at + 12]
            self.riffs.append((at, size, form))
            end = at + 8 + size
            if end > len(data):
                self.problems.append(f"RIFF '{fourcc_text(form)}' at {at} runs past the end of the file")
                end = len(data)
            self._parse_riff(len(self.riffs) - 1, at + 12, end)
            at = at + 8 + size + (size & 1)
        self.tail = len(data) - at

    def _parse_riff(self, riff, at, end):
        while at + 8 <= end:
            fourcc, size = self.data[at:at + 4], self.u32(at + 4)
            body_end = at + 8 + size
            if body_end > end:
                self.problems.append(f"'{fourcc_text(fourcc)}' at {at} is cut off ({size} bytes, "
                                     f"{end - at - 8} left in its RIFF)")
                if fourcc == b"LIST" and self.data[at + 8:at + 12] == b"movi":
                    self.movis.append((riff, at, size, False))
                return
            if fourcc == b"LIST":
                kind = self.data[at + 8:at + 12]
                if kind == b"hdrl" and riff == 0:
                    self._parse_hdrl(at + 12, body_end)
                elif kind == b"movi":
                    self.movis.append((riff, at, size, True))
                    self._parse_movi(riff, at + 12, body_end)
            elif fourcc == b"idx1" and riff == 0:
                self.idx1 = [struct.unpack_from("<4sIII", self.data, p) for p in range(at + 8, body_end - 15, 16)]
            at = body_end + (size & 1)

    def _sub_chunks(self, at, end):
        while at + 8 <= end:
            fourcc, size = self.data[at:at + 4], self.u32(at + 4)
            yield fourcc, at, size
            at += 8 + size + (size & 1)

    def _parse_hdrl(self, at, end):
        for fourcc, pos, size in self._sub_chunks(at, end):
            body = self.data[pos + 8:pos + 8 + size]
            if fourcc == b"avih" and size >= 40:
                self.avih_flags = struct.unpack_from("<I", body, 12)[0]
                self.avih_frames = struct.unpack_from("<I", body, 16)[0]
            elif fourcc == b"LIST" and body[:4] == b"strl":
                parts = {f: self.data[p + 8:p + 8 + s] for f, p, s in self._sub_chunks(pos + 12, pos + 8 + size)}
                if b"strh" not in parts or len(parts[b"strh"]) < 48:
                    self.problems.append(f"stream {len(self.streams)} has no strh")
                    continue
                stream = Stream(len(self.streams), parts[b"strh"], parts.get(b"strf", b""))
                indx = parts.get(b"indx")
                if indx and len(indx) >= 24:
                    _longs, _sub, kind, used, chunk_id = struct.unpack_from("<HBBI4s", indx)
                    if kind == 0:  # an index of indexes
                        stream.super_chunk_id = chunk_id
                        stream.super_index = [struct.unpack_from("<QII", indx, 24 + 16 * n) for n in range(used)
                                              if 24 + 16 * n + 16 <= len(indx)]
                self.streams.append(stream)
            elif fourcc == b"LIST" and body[:4] == b"odml":
                for f, p, s in self._sub_chunks(pos + 12, pos + 8 + size):
                    if f == b"dmlh" and s >= 4:
                        self.dmlh_frames = self.u32(p + 8)

    def _parse_movi(self, riff, at, end):
        for fourcc, pos, size in self._sub_chunks(at, end):
            if pos + 8 + size > end:
                self.problems.append(f"chunk '{fourcc_text(fourcc)}' at {pos} runs past its movi list")
                return
            if fourcc == b"LIST" and self.data[pos + 8:pos + 12] == b"rec ":
                self._parse_movi(riff, pos + 12, pos + 8 + size)
            elif fourcc[:2] == b"ix":
                self.index_chunks[pos] = Chunk(riff, pos, fourcc, size)
            elif fourcc[:2].isdigit():
                self.chunks.append(Chunk(riff, pos, fourcc, size))

    # ---- the checks ----

    def stream_chunks(self, stream, riff=None):
        return [c for c in self.chunks if c.fourcc[:2] == stream.id_prefix and (riff is None or c.riff == riff)]

    def chunk_bytes(self, chunk):
        return self.data[chunk.at + 8:chunk.at + 8 + chunk.size]

    def idx1_flags(self):
        """Chunk header offset -> idx1 flags, for the chunks idx1 lists."""
        if self.idx1 is None or not self.movis:
            return {}
        movi_at = self.movis[0][1] + 8
        entries = [e for e in self.idx1 if e[0][:2].isdigit()]
        base = movi_at
        if entries and self.chunk_at(movi_at + entries[0][2])[0] != entries[0][0]:
            base = 0
        return {base + offset: flags for _fourcc, flags, offset, _size in entries}

    def chunk_at(self, at):
        if at < 0 or at + 8 > len(self.data):
            return None, None
        return self.data[at:at + 4], self.u32(at + 4)

    def check(self, c, allow_tail=False):
        for problem in self.problems:
            c.check(False, problem)
        forms = [fourcc_text(form) for _, _, form in self.riffs]
        c.check(bool(forms) and forms[0] == "AVI " and all(f == "AVIX" for f in forms[1:]),
                f"RIFF chain {forms} (expected 'AVI ' then 'AVIX')")
        if allow_tail:
            c.check(True, f"{self.tail} bytes after the RIFF chain (allowed)")
        else:
            c.check(self.tail == 0, f"the RIFF chain covers the file ({self.tail} bytes after it)")
        whole = [m for m in self.movis if m[3]]
        c.check(len(self.movis) == len(self.riffs) and len(whole) == len(self.movis),
                f"{len(whole)} whole movi lists in {len(self.riffs)} RIFF segments")

        videos = [s for s in self.streams if s.type == b"vids"]
        if videos:
            first = len(self.stream_chunks(videos[0], riff=0))
            c.check(self.avih_frames == first, f"avih frames {self.avih_frames}, video chunks in the first RIFF {first}")
            if self.dmlh_frames is not None:
                total = len(self.stream_chunks(videos[0]))
                c.check(self.dmlh_frames == total, f"dmlh frames {self.dmlh_frames}, video chunks {total}")
        for s in self.streams:
            self._check_stream(c, s)
        self._check_idx1(c)

    def _check_stream(self, c, s):
        chunks = self.stream_chunks(s)
        name = f"stream {s.number} ({fourcc_text(s.type)})"
        if s.sample_size:
            total = sum(ch.size for ch in chunks)
            partial = [ch.at for ch in chunks if ch.size % s.sample_size]
            c.check(not partial, f"{name}: every chunk whole blocks of {s.sample_size} bytes"
                    + (f" (not at {partial[:5]})" if partial else ""))
            c.check(s.length == total // s.sample_size,
                    f"{name}: strh length {s.length}, blocks in the file {total // s.sample_size}")
        else:
            c.check(s.length == len(chunks), f"{name}: strh length {s.length}, chunks in the file {len(chunks)}")
        if not s.super_index:
            return
        indexed = []
        bad = []
        for offset, size, _duration in s.super_index:
            fourcc, chunk_size = self.chunk_at(offset)
            if offset not in self.index_chunks or fourcc != b"ix" + s.id_prefix or chunk_size + 8 != size:
                bad.append(f"super index entry at {offset} is no ix{s.id_prefix.decode()} chunk of {size} bytes")
                continue
            _longs, _sub, kind, used, chunk_id, base = struct.unpack_from("<HBBI4sQ", self.data, offset + 8)
            if kind != AVI_INDEX_OF_CHUNKS or chunk_id[:2] != s.id_prefix:
                bad.append(f"ix chunk at {offset} is not a standard index of stream {s.number}")
                continue
            for n in range(used):
                rel, entry_size = struct.unpack_from("<II", self.data, offset + 32 + 8 * n)
                at = base + rel - 8
                entry_size &= 0x7FFFFFFF
                fourcc, chunk_size = self.chunk_at(at)
                if fourcc != chunk_id or chunk_size != entry_size:
                    bad.append(f"ix entry {n} at {offset} points to {at}, no '{fourcc_text(chunk_id)}' "
                               f"of {entry_size} bytes there")
                else:
                    indexed.append(at)
        c.check(not bad, f"{name}: every super index entry resolves to its chunk" + (f" ({bad[:3]})" if bad else ""))
        missing = len({ch.at for ch in chunks} - set(indexed))
        c.check(missing == 0 and len(indexed) == len(chunks),
                f"{name}: OpenDML index lists {len(indexed)} of {len(chunks)} chunks")

    def _check_idx1(self, c):
        if self.idx1 is None:
            c.check(not self.avih_flags & AVIF_HASINDEX, "no idx1 index and avih does not claim one")
            return
        if not self.movis:
            return
        movi_at = self.movis[0][1] + 8  # offsets count from the 'movi' type
        entries = [e for e in self.idx1 if e[0][:2].isdigit()]
        # Some writers give absolute offsets: the first entry tells which.
        base = movi_at
        if entries and self.chunk_at(movi_at + entries[0][2])[0] != entries[0][0]:
            base = 0
        bad = []
        for number, (fourcc, _flags, offset, size) in enumerate(entries):
            at_fourcc, at_size = self.chunk_at(base + offset)
            if at_fourcc != fourcc or at_size != size:
                bad.append(f"entry {number}: no '{fourcc_text(fourcc)}' of {size} bytes at {base + offset}")
        c.check(not bad, f"every idx1 entry resolves to its chunk" + (f" ({bad[:3]})" if bad else ""))
        first_riff = [ch for ch in self.chunks if ch.riff == 0]
        c.check(len(entries) == len(first_riff), f"idx1 lists {len(entries)} of {len(first_riff)} chunks of the first RIFF")
