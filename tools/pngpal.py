"""Shrinks 8-bit RGBA PNGs (as written by rsvg-convert) to palette PNGs, standard library only.

Pictures with at most 256 distinct colours are stored losslessly; others go through a median-cut
quantiser. The file is only replaced when the palette version is smaller."""

import struct
import zlib

SIG = b"\x89PNG\r\n\x1a\n"


def _chunks(data):
    pos = len(SIG)
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def read_rgba(data):
    """Returns (width, height, rgba bytes) of a non-interlaced 8-bit RGB or RGBA PNG."""
    if data[:8] != SIG:
        raise ValueError("not a PNG")
    idat = []
    w = h = None
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError("unsupported PNG layout")
            bpp = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    out = bytearray(h * stride)
    prev = bytearray(stride)
    pos = 0
    for y in range(h):
        ftype = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif ftype == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif ftype == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if bpp == 3:
        rgba = bytearray(w * h * 4)
        rgba[0::4], rgba[1::4], rgba[2::4] = out[0::3], out[1::3], out[2::3]
        rgba[3::4] = b"\xff" * (w * h)
        out = rgba
    return w, h, bytes(out)


def _median_cut(hist, limit):
    """hist: {packed rgba: count}. Returns a list of boxes, each a list of packed colours."""
    def chan(c, k):
        return (c >> (24 - 8 * k)) & 255

    def stats(box):
        best_k, best_range = 0, -1
        for k in range(4):
            vals = [chan(c, k) for c in box]
            r = max(vals) - min(vals)
            if k == 3:
                r *= 2  # edges of glyphs: keep alpha steps finer than colour steps
            if r > best_range:
                best_k, best_range = k, r
        weight = sum(hist[c] for c in box)
        return best_k, best_range, weight

    boxes = [list(hist)]
    info = [stats(boxes[0])]
    while len(boxes) < limit:
        pick = max(range(len(boxes)), key=lambda i: info[i][1] * (info[i][2] ** 0.5)
                   if len(boxes[i]) > 1 else -1)
        box = boxes[pick]
        if len(box) < 2 or info[pick][1] <= 0:
            break
        k = info[pick][0]
        box.sort(key=lambda c: chan(c, k))
        half = info[pick][2] / 2
        run = 0
        cut = 1
        for i, c in enumerate(box):
            run += hist[c]
            if run >= half:
                cut = min(max(i + 1, 1), len(box) - 1)
                break
        a, b = box[:cut], box[cut:]
        boxes[pick] = a
        info[pick] = stats(a)
        boxes.append(b)
        info.append(stats(b))
    return boxes


def to_palette(w, h, rgba):
    """Returns palette PNG bytes for the picture."""
    n = w * h
    pixels = struct.unpack(f">{n}I", rgba)
    pixels = [0 if (p & 255) == 0 else p for p in pixels]  # one fully clear colour
    hist = {}
    for p in pixels:
        hist[p] = hist.get(p, 0) + 1
    if len(hist) <= 256:
        boxes = [[c] for c in hist]
    else:
        clear = hist.pop(0, None)
        boxes = _median_cut(hist, 255 if clear else 256)
        if clear:
            hist[0] = clear
            boxes.append([0])
    palette = []
    index = {}
    for box in boxes:
        total = sum(hist[c] for c in box)
        mean = [round(sum(((c >> s) & 255) * hist[c] for c in box) / total) for s in (24, 16, 8, 0)]
        palette.append(tuple(mean))
    # entries with transparency first, so the transparency chunk stays short
    order = sorted(range(len(palette)), key=lambda i: (palette[i][3] == 255, palette[i]))
    rank = {old: new for new, old in enumerate(order)}
    for i, box in enumerate(boxes):
        for c in box:
            index[c] = rank[i]
    palette = [palette[i] for i in order]
    raw = bytearray()
    row = bytearray(w)
    for y in range(h):
        base = y * w
        for x in range(w):
            row[x] = index[pixels[base + x]]
        raw.append(0)
        raw += row
    plte = b"".join(bytes(p[:3]) for p in palette)
    alphas = [p[3] for p in palette]
    last = max((i for i, a in enumerate(alphas) if a < 255), default=-1)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    out = SIG + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
    out += chunk(b"PLTE", plte)
    if last >= 0:
        out += chunk(b"tRNS", bytes(alphas[:last + 1]))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    return out


def shrink(path):
    """Rewrites path as a palette PNG when that is smaller. Returns the final size."""
    with open(path, "rb") as f:
        data = f.read()
    w, h, rgba = read_rgba(data)
    small = to_palette(w, h, rgba)
    if len(small) < len(data):
        with open(path, "wb") as f:
            f.write(small)
        return len(small)
    return len(data)
