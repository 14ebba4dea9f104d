"""kettlemark-art on hand-made PNGs: filtered rows come back unfiltered with the same bytes, a
PNG whose colours need more than its rows is left alone, and a file it cannot read fails
with the file untouched.
    art_tool_test.py KETTLEMARK_ART"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def make_png(width, height, colour_type, bpp, extra=b"", rows=None):
    """A PNG whose rows alternate the Sub and Up filters; returns (file bytes, raw rows)."""
    rows = rows or [bytes((x * 7 + y * 13) % 256 for x in range(width * bpp)) for y in range(height)]
    stream = b""
    for y, row in enumerate(rows):
        if y % 2 == 0:  # Sub
            stream += b"\x01" + bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) % 256 for i in range(len(row)))
        else:  # Up
            stream += b"\x02" + bytes((row[i] - rows[y - 1][i]) % 256 for i in range(len(row)))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(stream)) + chunk(b"IEND", b"")
    return data, rows


def read_rows(data):
    """The filter byte and bytes of each row of a non-interlaced PNG."""
    width, height, _, colour_type = struct.unpack(">IIBB", data[16:26])
    bpp = {6: 4, 2: 3, 3: 1}[colour_type]
    i, stream = 8, b""
    while i < len(data):
        (n,) = struct.unpack(">I", data[i:i + 4])
        if data[i + 4:i + 8] == b"IDAT":
            stream += data[i + 8:i + 8 + n]
        i += 12 + n
    raw = zlib.decompress(stream)
    stride = width * bpp + 1
    return [(raw[y * stride], raw[y * stride + 1:(y + 1) * stride]) for y in range(height)]


def main():
    tool = sys.argv[1]
    failures = []
    rgba, rgba_rows = make_png(17, 9, 6, 4)
    rgb, rgb_rows = make_png(33, 5, 2, 3)
    palette, _ = make_png(8, 4, 3, 1, extra=chunk(b"PLTE", bytes(range(256)) * 3))
    keyed, _ = make_png(8, 4, 2, 3, extra=chunk(b"tRNS", b"\x00\x01\x00\x02\x00\x03"))
    cases = [
        # name, file bytes, expected exit, rows expected unfiltered (None: file must be unchanged)
        ("FilteredRgba", rgba, 0, rgba_rows),
        ("FilteredRgb", rgb, 0, rgb_rows),
        ("Palette", palette, 0, None),
        ("TransparentColour", keyed, 0, None),
        ("CutOff", rgba[: len(rgba) // 2], 1, None),
        ("NotAPng", b"GIF89a and then some", 1, None),
    ]
    with tempfile.TemporaryDirectory() as folder:
        for name, data, code, rows in cases:
            path = os.path.join(folder, name + ".png")
            with open(path, "wb") as f:
                f.write(data)
            run = subprocess.run([tool, path], capture_output=True, text=True)
            with open(path, "rb") as f:
                after = f.read()
            if run.returncode != code:
                failures.append(f"{name}: exit {run.returncode}, expected {code} ({run.stderr.strip()})")
            if code != 0 and name not in run.stderr and path not in run.stderr:
                failures.append(f"{name}: the message does not name the file: {run.stderr.strip()!r}")
            if os.path.exists(path + ".unfiltered"):
                failures.append(f"{name}: a temporary file was left behind")
            if rows is None:
                if after != data:
                    failures.append(f"{name}: the file was changed")
                continue
            got = read_rows(after)
            if [f for f, _ in got] != [0] * len(rows):
                failures.append(f"{name}: filters {[f for f, _ in got]}, expected none")
            if [r for _, r in got] != rows:
                failures.append(f"{name}: the rows' bytes changed")
    for f in failures:
        print("FAIL", f)
    print(f"{len(cases)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
