#!/usr/bin/env python3
"""Writes the committed ZIP fixtures that no Debian tool can make.

    python3 make_fixtures.py        # rewrites legacy.zip, hostile.zip and zip64.zip here

legacy.zip  shrunk (method 1) and imploded (method 6) members, with stored copies to compare.
            The encoders below are written from the format description; the reader under test
            must decode what they make.
hostile.zip names that try to leave the extraction folder, a symbolic link, a NUL in a name.
zip64.zip   a member whose sizes and offset live in a ZIP64 extra field, and ZIP64 end records.

Output is deterministic: running the script again gives the same bytes.
"""
import heapq
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TIME = (10 << 11) | (30 << 5) | (12 // 2)  # 10:30:12
DOS_DATE = ((2004 - 1980) << 9) | (5 << 5) | 17  # 2004-05-17


class BitWriter:
    """Packs bits from the least significant end of each byte."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc |= (value & ((1 << bits) - 1)) << self.n
        self.n += bits
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def put_msb_first(self, code, bits):
        for i in range(bits - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def finish(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        self.acc = self.n = 0
        return bytes(self.out)


# ---------------------------------------------------------------------------------------------
# Shrink: LZW, 9 to 13 bit codes, 256 then 1 widens the codes, 256 then 2 frees the tree's leaves.
# The encoder keeps the very table the decoder builds: after code w is sent and the next byte is c,
# the string w+c goes to the lowest free code (the decoder adds it when it reads the next code).

def shrink(data, clear_every=None):
    bw = BitWriter()
    width = 9
    parent = {}  # code -> (prefix code, byte) for codes >= 257 in use
    lookup = {}  # (prefix code, byte) -> code
    free = 257
    sent = 0

    def next_free(start):
        code = start
        while code < 8192 and code in parent:
            code += 1
        return code

    def send(code):
        nonlocal width
        while code >= (1 << width):
            bw.put(256, width)
            bw.put(1, width)
            width += 1
        bw.put(code, width)

    def is_leaf(code):
        return code >= 257 and all(p != code for p, _ in parent.values())

    def partial_clear():
        nonlocal free
        prefixes = {p for p, _ in parent.values()}
        for code in [c for c in parent if c not in prefixes]:
            del lookup[parent[code]]
            del parent[code]
        free = next_free(257)

    if not data:
        return b""
    w = data[0]
    for c in data[1:]:
        if (w, c) in lookup:
            w = lookup[(w, c)]
            continue
        send(w)
        sent += 1
        full = free >= 8192
        wants_clear = full or (clear_every and sent % clear_every == 0)
        # A clear would free w itself when it is a leaf, and w is the prefix of the next string.
        if wants_clear and not is_leaf(w):
            bw.put(256, width)
            bw.put(2, width)
            partial_clear()
        if free < 8192:
            parent[free] = (w, c)
            lookup[(w, c)] = free
            free = next_free(free + 1)
        w = c
    send(w)
    return bw.finish()


# ---------------------------------------------------------------------------------------------
# Implode: sliding dictionary (4 or 8 KiB) coded with Shannon-Fano trees given by bit lengths.

def limited_lengths(freqs, limit=16):
    """Huffman code lengths, every symbol coded, none longer than limit."""
    freqs = [f + 1 for f in freqs]
    while True:
        heap = [(f, i, (i,)) for i, f in enumerate(freqs)]
        heapq.heapify(heap)
        lengths = [0] * len(freqs)
        tie = len(freqs)
        while len(heap) > 1:
            f1, _, s1 = heapq.heappop(heap)
            f2, _, s2 = heapq.heappop(heap)
            for s in s1 + s2:
                lengths[s] += 1
            heapq.heappush(heap, (f1 + f2, tie, s1 + s2))
            tie += 1
        if max(lengths) <= limit:
            return lengths
        freqs = [f // 2 + 1 for f in freqs]


def sf_codes(lengths):
    """The codes imploding assigns: sorted by length, counted up from the longest."""
    order = sorted(range(len(lengths)), key=lambda s: (lengths[s], s))
    codes = [0] * len(lengths)
    code = step = last = 0
    for i in range(len(order) - 1, -1, -1):
        code += step
        length = lengths[order[i]]
        if length != last:
            last = length
            step = 1 << (16 - length)
        codes[order[i]] = code >> (16 - length)
    return codes


def tree_bytes(lengths):
    runs = []
    for length in lengths:
        if runs and runs[-1][0] == length and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([length, 1])
    body = bytes(((count - 1) << 4) | (length - 1) for length, count in runs)
    return bytes([len(body) - 1]) + body


def implode(data, big_window, literal_tree):
    window = 8192 if big_window else 4096
    low_bits = 7 if big_window else 6
    min_match = 3 if literal_tree else 2
    max_match = min_match + 63 + 255

    def byte_at(j):
        return data[j] if j >= 0 else 0  # history before the start reads as zeros

    tokens = []
    heads = {}
    i = 0
    while i < len(data):
        best_len, best_dist = 0, 0
        candidates = list(reversed(heads.get(bytes(data[i:i + min_match]), [])))
        # A run of zeros at the start may come from the zeros before the output.
        if i < window and data[i] == 0:
            candidates.append(i - window)
        for j in candidates:
            dist = i - j
            if dist > window or dist < 1:
                continue
            length = 0
            while length < max_match and i + length < len(data) and byte_at(j + length) == data[i + length]:
                length += 1
            if length > best_len:
                best_len, best_dist = length, dist
        step = best_len if best_len >= min_match else 1
        if best_len >= min_match:
            tokens.append(("match", best_len, best_dist))
        else:
            tokens.append(("lit", data[i]))
        for k in range(i, i + step):
            heads.setdefault(bytes(data[k:k + min_match]), []).append(k)
        i += step

    lit_freq, len_freq, dist_freq = [0] * 256, [0] * 64, [0] * 64
    for t in tokens:
        if t[0] == "lit":
            lit_freq[t[1]] += 1
        else:
            len_freq[min(t[1] - min_match, 63)] += 1
            dist_freq[(t[2] - 1) >> low_bits] += 1
    lit_len = limited_lengths(lit_freq)
    len_len = limited_lengths(len_freq)
    dist_len = limited_lengths(dist_freq)
    lit_code, len_code, dist_code = sf_codes(lit_len), sf_codes(len_len), sf_codes(dist_len)

    head = b""
    if literal_tree:
        head += tree_bytes(lit_len)
    head += tree_bytes(len_len) + tree_bytes(dist_len)
    bw = BitWriter()
    for t in tokens:
        if t[0] == "lit":
            bw.put(1, 1)
            if literal_tree:
                bw.put_msb_first(lit_code[t[1]], lit_len[t[1]])
            else:
                bw.put(t[1], 8)
        else:
            _, length, dist = t
            bw.put(0, 1)
            bw.put(dist - 1, low_bits)
            upper = (dist - 1) >> low_bits
            bw.put_msb_first(dist_code[upper], dist_len[upper])
            sym = min(length - min_match, 63)
            bw.put_msb_first(len_code[sym], len_len[sym])
            if sym == 63:
                bw.put(length - min_match - 63, 8)
    return head + bw.finish()


# ---------------------------------------------------------------------------------------------
# The archive container, written field by field.

def member(name, data, method=0, packed=None, flags=0, made_by=20, attrs=0, extra=b""):
    if isinstance(name, str):
        name = name.encode()
    return dict(name=name, data=data, method=method, packed=data if packed is None else packed,
                flags=flags, made_by=made_by, attrs=attrs, extra=extra)


def write_zip(path, members, zip64_member=None):
    out = bytearray()
    central = bytearray()
    for m in members:
        offset = len(out)
        crc = zlib.crc32(m["data"])
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, m["flags"], m["method"], DOS_TIME, DOS_DATE,
                           crc, len(m["packed"]), len(m["data"]), len(m["name"]), 0)
        out += m["name"] + m["packed"]
        csize, usize, off, extra = len(m["packed"]), len(m["data"]), offset, m["extra"]
        if m is zip64_member:
            extra = struct.pack("<HHQQQ", 0x0001, 24, usize, csize, off) + extra
            csize = usize = off = 0xFFFFFFFF
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m["made_by"], 20, m["flags"], m["method"],
                               DOS_TIME, DOS_DATE, crc, csize, usize, len(m["name"]), len(extra), 0, 0, 0,
                               m["attrs"], off)
        central += m["name"] + extra
    cd_offset = len(out)
    out += central
    if zip64_member is not None:
        rec_offset = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(members), len(members),
                           len(central), cd_offset)
        out += struct.pack("<IIQI", 0x07064B50, 0, rec_offset, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                           cd_offset, 0)
    with open(path, "wb") as f:
        f.write(out)


def sample_text():
    words = ("alpha beta gamma delta archive member folder shrink implode dictionary "
             "window literal length distance tree code table clear").split()
    lines = []
    state = 12345
    for n in range(90):
        line = []
        for _ in range(6 + n % 5):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            line.append(words[state % len(words)])
        lines.append("%03d %s" % (n, " ".join(line)))
    return ("\n".join(lines) + "\n").encode()


def table_filler():
    # Enough distinct strings to fill all 7,935 free codes, so the table runs full.
    state = 7
    out = bytearray()
    for _ in range(32000):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(b"abcdefghijklmnop"[(state >> 16) % 16])
    return bytes(out)


def main():
    text = sample_text()
    zeros = bytes(300) + b"xyz" * 200 + bytes(40)
    filler = table_filler()
    write_zip(os.path.join(HERE, "legacy.zip"), [
        member("text.txt", text),
        member("text.shrunk", text, 1, shrink(text, clear_every=150)),
        member("filler.shrunk", filler, 1, shrink(filler)),
        member("empty.shrunk", b"", 1, shrink(b"")),
        member("text.imploded-8k-3", text, 6, implode(text, True, True), flags=0x6),
        member("text.imploded-4k-2", text, 6, implode(text, False, False), flags=0x0),
        member("zeros.imploded-8k-2", zeros, 6, implode(zeros, True, False), flags=0x2),
        member("zeros.imploded-4k-3", zeros, 6, implode(zeros, False, True), flags=0x4),
        member("zeros.txt", zeros),
    ])
    unix = 3 << 8 | 30
    write_zip(os.path.join(HERE, "hostile.zip"), [
        member("../evil.txt", b"climbs out\n"),
        member("/abs.txt", b"absolute\n"),
        member("a/../../up.txt", b"climbs out in the middle\n"),
        member("C:\\drive.txt", b"drive letter\n"),
        member("sub\\..\\..\\back.txt", b"backslash climb\n"),
        member(b"nul\x00name.txt", b"nul in name\n"),
        member("link", b"/etc/passwd", made_by=unix, attrs=(0o120777 << 16)),
        member("good/./file.txt", b"fine\n", made_by=unix, attrs=(0o100644 << 16)),
    ])
    big = member("inside/zip64.txt", b"sizes from the ZIP64 field\n" * 3, 8)
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    big["packed"] = comp.compress(big["data"]) + comp.flush()
    write_zip(os.path.join(HERE, "zip64.zip"), [member("first.txt", b"first\n"), big], zip64_member=big)


if __name__ == "__main__":
    main()
