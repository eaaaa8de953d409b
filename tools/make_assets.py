#!/usr/bin/env python3
"""Builds the game's pictures under data/Img from SVG: glyphs of the Game Icons set plus our own
frames, panels, buttons and backgrounds. Every picture is drawn as SVG, rasterised with
rsvg-convert and stored as a palette PNG where that is smaller, so the output is the same on
every run.

Usage: make_assets.py --icons PATH/icons.json --info PATH/info.json --data DATA_DIR [--version V]
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys

import pngpal

# ---------------------------------------------------------------------------------------------
# Icon set access


class Icons:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.icons = data["icons"]
        self.aliases = data.get("aliases", {})
        self.used = set()

    def body(self, name):
        seen = 0
        while name not in self.icons and name in self.aliases and seen < 8:
            name = self.aliases[name]["parent"]
            seen += 1
        if name not in self.icons:
            raise KeyError("icon not in the set: " + name)
        self.used.add(name)
        return self.icons[name]["body"]

    def has(self, name):
        return name in self.icons or name in self.aliases


# ---------------------------------------------------------------------------------------------
# SVG building blocks. Icon glyphs live in a 512 x 512 box.


def svg_doc(w, h, defs, content, view=None):
    view = view or f"0 0 {w} {h}"
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{view}">'
        f"<defs>{defs}</defs>{content}</svg>"
    )


def lin(gid, stops, x1=0, y1=0, x2=0, y2=1, user=None):
    """Linear gradient; stops = [(offset, colour[, opacity])]. user = (x1, y1, x2, y2) in user
    space when the gradient must span a whole glyph instead of each of its paths."""
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a[0]}"' if a else "") + "/>"
        for o, c, *a in stops
    )
    if user:
        ux1, uy1, ux2, uy2 = user
        return (
            f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{ux1}" y1="{uy1}" '
            f'x2="{ux2}" y2="{uy2}">{s}</linearGradient>'
        )
    return f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(gid, stops, cx=0.5, cy=0.5, r=0.5, user=None):
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a[0]}"' if a else "") + "/>"
        for o, c, *a in stops
    )
    if user:
        ucx, ucy, ur = user
        return (
            f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{ucx}" cy="{ucy}" '
            f'r="{ur}">{s}</radialGradient>'
        )
    return f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def glyph(icons, name, fill, x, y, size, attrs=""):
    body = icons.body(name).replace("currentColor", fill)
    return f'<g transform="translate({x} {y}) scale({size / 512:.5f})" {attrs}>{body}</g>'


def outlined_glyph(icons, name, fill, x, y, size, outline="#0c0a0e", width=26, shadow=True):
    """A glyph with a dark outline and drop shadow so it reads on any tile."""
    parts = []
    if shadow:
        parts.append(
            glyph(icons, name, "#000", x + size * 0.02, y + size * 0.03, size,
                  f'opacity="0.45" stroke="#000" stroke-width="{width}" stroke-linejoin="round"')
        )
    parts.append(
        glyph(icons, name, outline, x, y, size,
              f'stroke="{outline}" stroke-width="{width}" stroke-linejoin="round"')
    )
    parts.append(glyph(icons, name, fill, x, y, size))
    return "".join(parts)


# ---------------------------------------------------------------------------------------------
# Palettes. Each is (background dark, background light, glyph top, glyph bottom).

ELEMENT = {
    "physical": ("#2a1410", "#7d3a26", "#fff1dd", "#d9a877"),
    "fire": ("#2e0a04", "#b8431a", "#fff6c0", "#ff8a2a"),
    "frost": ("#07192b", "#2a74a8", "#ffffff", "#9fdcff"),
    "lightning": ("#150f35", "#5a3fb4", "#fffbd6", "#ffd84a"),
    "poison": ("#0b240f", "#3c7a28", "#efffc8", "#9be04a"),
    "holy": ("#33240a", "#a9801c", "#fffdf0", "#ffd66b"),
    "shadow": ("#160b20", "#4f2a70", "#f3e6ff", "#b98de6"),
    "death": ("#0b1719", "#2e5a57", "#eafff5", "#8fe0c0"),
    "buff": ("#0c1630", "#2e518f", "#f2f7ff", "#a9c4f0"),
    "debuff": ("#26080e", "#7d1a2b", "#ffe4e4", "#ff7f7f"),
    "arcane": ("#1d0a2e", "#7a2fa8", "#fbeaff", "#e08cff"),
    "nature": ("#0d2416", "#2f7f4a", "#f0fff2", "#86e3a0"),
    "steel": ("#161a20", "#4d5a6c", "#ffffff", "#c2cfdd"),
    "gold": ("#2b1d05", "#8f6a14", "#fffbe6", "#ffcc4d"),
}

RIM = [(0, "#f7dc8f"), (0.5, "#b0843a"), (1, "#6b4a1c")]

# Item materials for the eight icons of a slot: glyph top, glyph bottom.
TIERS = [
    ("#e6e6e6", "#7a7a7a"),  # iron
    ("#f6c994", "#8a5522"),  # bronze
    ("#e2f0ff", "#5a7ea8"),  # steel
    ("#dcffe9", "#3c9a62"),  # jade
    ("#fff3ad", "#b8860b"),  # gold
    ("#ffc7c7", "#a3222f"),  # blood iron
    ("#f2dcff", "#7b3fba"),  # arcane
    ("#ffd691", "#7a2a10"),  # ember
]

QUALITY = {  # item quality frame colours, 1..6; 7 marks the selected tile
    1: "#8c8c8c",
    2: "#3fd14a",
    3: "#5c5cff",
    4: "#ff2fa3",
    5: "#ff9c00",
    6: "#d59a7c",
}


# ---------------------------------------------------------------------------------------------
# Picture kinds (each returns SVG text)


def framed_icon(icons, name, pal, size, rim=True):
    """Square skill-style icon: coloured plate, bevelled rim, glyph with shadow."""
    dark, light, g1, g2 = pal
    defs = (
        rad("bg", [(0, light), (1, dark)], 0.5, 0.38, 0.75)
        + lin("fg", [(0, g1), (1, g2)], user=(0, 0, 0, 512))
        + lin("rim", RIM, 0, 0, 1, 1)
        + lin("gloss", [(0, "#ffffff", 0.22), (1, "#ffffff", 0)])
    )
    c = '<rect x="10" y="10" width="492" height="492" rx="70" fill="url(#bg)"/>'
    c += '<path d="M30 80 Q30 30 80 30 H432 Q482 30 482 80 V190 Q256 250 30 190 Z" fill="url(#gloss)"/>'
    inset, gs = 78, 356
    c += glyph(icons, name, "#000", inset + 8, inset + 12, gs, 'opacity="0.55"')
    c += glyph(icons, name, "url(#fg)", inset, inset, gs)
    if rim:
        c += '<rect x="10" y="10" width="492" height="492" rx="70" fill="none" stroke="url(#rim)" stroke-width="18"/>'
        c += '<rect x="30" y="30" width="452" height="452" rx="54" fill="none" stroke="#000" stroke-opacity="0.45" stroke-width="6"/>'
    return svg_doc(size, size, defs, c, "0 0 512 512")


def item_icon(icons, name, g1, g2, size, glow=None):
    """Transparent item glyph with a metal gradient; sits on a quality frame."""
    defs = lin("fg", [(0, g1), (0.55, g2), (1, g2)], user=(0, 40, 0, 470))
    c = ""
    if glow:
        defs += rad("glow", [(0, glow, 0.55), (1, glow, 0)])
        c += '<circle cx="256" cy="256" r="240" fill="url(#glow)"/>'
    c += outlined_glyph(icons, name, "url(#fg)", 44, 44, 424)
    return svg_doc(size, size, defs, c, "0 0 512 512")


def plain_glyph(icons, name, colour, size, outline=True, turn=0):
    """Light one-colour glyph for pictures the code tints; turn rotates it clockwise (degrees)."""
    defs = lin("fg", [(0, "#ffffff"), (1, colour)], user=(0, 40, 0, 470))
    if outline:
        c = outlined_glyph(icons, name, "url(#fg)", 48, 48, 416, outline="#1a1620", width=22)
    else:
        c = glyph(icons, name, "url(#fg)", 48, 48, 416)
    if turn:
        c = f'<g transform="rotate({turn} 256 256)">{c}</g>'
    return svg_doc(size, size, defs, c, "0 0 512 512")


def quality_frame(q, size):
    if q == 7:
        col, width = "#fff2b8", 26
    else:
        col, width = QUALITY[q], 18
    defs = (
        rad("bg", [(0, col, 0.30 if q > 1 else 0.12), (0.7, "#15121a", 1), (1, "#0b0a0e", 1)], 0.5, 0.45, 0.72)
        + lin("edge", [(0, "#ffffff", 0.55), (0.4, col), (1, col)], 0, 0, 0, 1)
    )
    c = '<rect x="8" y="8" width="496" height="496" rx="58" fill="#0b0a0e"/>'
    c += '<rect x="8" y="8" width="496" height="496" rx="58" fill="url(#bg)"/>'
    if q == 7:
        for w, a in ((60, 0.18), (44, 0.3)):
            c += f'<rect x="16" y="16" width="480" height="480" rx="54" fill="none" stroke="{col}" stroke-opacity="{a}" stroke-width="{w}"/>'
    c += f'<rect x="16" y="16" width="480" height="480" rx="52" fill="none" stroke="url(#edge)" stroke-width="{width}"/>'
    c += '<rect x="38" y="38" width="436" height="436" rx="38" fill="none" stroke="#000" stroke-opacity="0.55" stroke-width="6"/>'
    # corner studs
    for x, y in ((40, 40), (472, 40), (40, 472), (472, 472)):
        c += f'<path d="M{x} {y - 16} L{x + 16} {y} L{x} {y + 16} L{x - 16} {y} Z" fill="{col}" stroke="#000" stroke-opacity="0.6" stroke-width="3"/>'
    return svg_doc(size, size, defs, c, "0 0 512 512")


def portrait(icons, name, pal, w, h, round_=False, rim=RIM):
    dark, light, g1, g2 = pal
    defs = (
        rad("bg", [(0, light), (0.75, dark), (1, "#050407")], 0.5, 0.42, 0.8)
        + lin("fg", [(0, g1), (1, g2)], user=(0, 0, 0, 512))
        + lin("rim", rim, 0, 0, 1, 1)
        + rad("vig", [(0.6, "#000", 0), (1, "#000", 0.55)])
    )
    if round_:
        shape = '<circle cx="256" cy="256" r="244"'
    else:
        shape = '<rect x="8" y="8" width="496" height="496" rx="46"'
    c = shape + ' fill="url(#bg)"/>'
    c += glyph(icons, name, "#000", 62, 82, 388, 'opacity="0.6"')
    c += glyph(icons, name, "url(#fg)", 62, 62, 388)
    c += shape + ' fill="url(#vig)"/>'
    c += shape + ' fill="none" stroke="url(#rim)" stroke-width="16"/>'
    return svg_doc(w, h, defs, c, "0 0 512 512")


def button(w, h, top, bottom, rim="#d8b46a", radius=None):
    r = radius if radius is not None else h * 0.24
    defs = (
        lin("b", [(0, top), (1, bottom)])
        + lin("hl", [(0, "#ffffff", 0.35), (1, "#ffffff", 0)])
        + lin("rim", [(0, rim), (1, "#5a3f18")])
    )
    c = f'<rect x="3" y="5" width="{w - 6}" height="{h - 7}" rx="{r}" fill="#000" opacity="0.5"/>'
    c += f'<rect x="3" y="3" width="{w - 6}" height="{h - 8}" rx="{r}" fill="url(#b)" stroke="url(#rim)" stroke-width="3"/>'
    c += f'<rect x="8" y="7" width="{w - 16}" height="{(h - 8) * 0.45:.1f}" rx="{r * 0.8:.1f}" fill="url(#hl)"/>'
    c += f'<rect x="7" y="7" width="{w - 14}" height="{h - 16}" rx="{r * 0.8:.1f}" fill="none" stroke="#000" stroke-opacity="0.35" stroke-width="2"/>'
    return svg_doc(w, h, defs, c)


def panel(w, h, radius=26):
    defs = (
        lin("p", [(0, "#261f2c"), (1, "#141017")])
        + lin("rim", [(0, "#e9c878"), (0.5, "#a57a34"), (1, "#6d4c1e")], 0, 0, 1, 1)
        + rad("glow", [(0, "#6a4fa0", 0.16), (1, "#6a4fa0", 0)], 0.5, 0.0, 0.9)
    )
    c = f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="{radius}" fill="url(#p)"/>'
    c += f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="{radius}" fill="url(#glow)"/>'
    c += f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="{radius}" fill="none" stroke="url(#rim)" stroke-width="5"/>'
    c += f'<rect x="14" y="14" width="{w - 28}" height="{h - 28}" rx="{radius - 8}" fill="none" stroke="#a57a34" stroke-opacity="0.45" stroke-width="1.5"/>'
    for x, y in ((14, 14), (w - 14, 14), (14, h - 14), (w - 14, h - 14)):
        c += f'<circle cx="{x}" cy="{y}" r="7" fill="#e9c878" stroke="#3a2810" stroke-width="2"/>'
    return svg_doc(w, h, defs, c)


def bar(w, h, top, bottom):
    r = h / 2
    defs = lin("f", [(0, top), (1, bottom)]) + lin("hl", [(0, "#ffffff", 0.45), (1, "#ffffff", 0)])
    c = f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{r - 2}" fill="url(#f)"/>'
    c += f'<rect x="{r * 0.6:.1f}" y="4" width="{w - r * 1.2:.1f}" height="{h * 0.32:.1f}" rx="{h * 0.16:.1f}" fill="url(#hl)"/>'
    return svg_doc(w, h, defs, c)


def bar_back(w, h):
    r = h / 2
    defs = lin("f", [(0, "#0a080c"), (1, "#231d27")])
    c = f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="{r - 1}" fill="url(#f)" stroke="#a57a34" stroke-width="2"/>'
    return svg_doc(w, h, defs, c)


def toggle(on, w=128, h=64):
    track = ("#2f8f3a", "#145a1e") if on else ("#3b3640", "#1c1a20")
    defs = lin("t", [(0, track[1]), (1, track[0])]) + lin("k", [(0, "#fff6d8"), (1, "#b89a58")])
    kx = w - h / 2 if on else h / 2
    c = f'<rect x="3" y="8" width="{w - 6}" height="{h - 16}" rx="{(h - 16) / 2}" fill="url(#t)" stroke="#a57a34" stroke-width="3"/>'
    c += f'<circle cx="{kx + 1}" cy="{h / 2 + 3}" r="{h / 2 - 5}" fill="#000" opacity="0.45"/>'
    c += f'<circle cx="{kx}" cy="{h / 2}" r="{h / 2 - 6}" fill="url(#k)" stroke="#5a3f18" stroke-width="3"/>'
    return svg_doc(w, h, defs, c)


def banner(icons, name, pal, w=400, h=160):
    dark, light, g1, _ = pal
    defs = (
        lin("b", [(0, light), (1, dark)], 0, 0, 1, 1)
        + lin("rim", RIM, 0, 0, 1, 1)
        + lin("fade", [(0, "#000", 0.7), (0.6, "#000", 0)], 0, 0, 1, 0)
    )
    c = f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="18" fill="url(#b)"/>'
    c += glyph(icons, name, g1, w - h * 1.35, -h * 0.12, h * 1.3, 'opacity="0.35"')
    c += f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="18" fill="url(#fade)"/>'
    c += f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="18" fill="none" stroke="url(#rim)" stroke-width="5"/>'
    return svg_doc(w, h, defs, c)


def ridge(rng, y0, amp, w, step, h):
    pts = [f"M0 {h}"]
    x = 0
    y = y0
    while x <= w + step:
        y = max(y0 - amp, min(y0 + amp * 0.4, y + rng.uniform(-amp * 0.45, amp * 0.45)))
        pts.append(f"L{x} {y:.0f}")
        x += step
    pts.append(f"L{w} {h} Z")
    return " ".join(pts)


def castle_path(x0, base):
    """Keep silhouette: towers with battlements and spires, drawn left to right."""
    towers = [  # (x offset, width, height, spire height)
        (0, 50, 150, 60), (50, 110, 90, 0), (160, 70, 230, 90), (230, 90, 140, 0),
        (320, 60, 190, 70), (380, 80, 100, 0), (460, 46, 130, 50)]
    d = []
    for dx, w, h, spire in towers:
        x, top = x0 + dx, base - h
        d.append(f"M{x} {base} L{x} {top}")
        if spire:
            d.append(f"L{x + w / 2} {top - spire} L{x + w} {top}")
        else:
            teeth = max(2, int(w // 22))
            step = w / (teeth * 2 - 1)
            for t in range(teeth * 2 - 1):
                y = top - 12 if t % 2 == 0 else top
                d.append(f"L{x + t * step:.1f} {y} L{x + (t + 1) * step:.1f} {y}")
        d.append(f"L{x + w} {base} Z")
    return " ".join(d)


def home_background(w=720, h=1280):
    rng = random.Random(7)
    defs = (
        lin("sky", [(0, "#07060d"), (0.45, "#1d1530"), (0.75, "#2a1d33"), (1, "#0d0a10")])
        + rad("moon", [(0, "#fff4d6", 0.9), (0.12, "#f5dca0", 0.55), (1, "#f5dca0", 0)])
        + lin("fog", [(0, "#8c7aa8", 0), (0.5, "#8c7aa8", 0.18), (1, "#8c7aa8", 0)])
        + rad("vig", [(0.55, "#000", 0), (1, "#000", 0.75)], 0.5, 0.5, 0.75)
    )
    c = f'<rect width="{w}" height="{h}" fill="url(#sky)"/>'
    for _ in range(90):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.5)
        c += f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{rng.uniform(0.8, 2.2):.1f}" fill="#fff" opacity="{rng.uniform(0.25, 0.8):.2f}"/>'
    c += '<circle cx="540" cy="260" r="260" fill="url(#moon)"/>'
    c += '<circle cx="540" cy="260" r="54" fill="#f8e9c4"/>'
    c += f'<path d="{ridge(rng, 640, 90, w, 40, h)}" fill="#1b1426"/>'
    c += f'<path d="{castle_path(170, 760)}" fill="#0e0b14"/>'
    for x, y in ((188, 660), (358, 590), (376, 660), (512, 620), (268, 700)):
        c += f'<rect x="{x}" y="{y}" width="8" height="14" rx="3" fill="#ffcf6a" opacity="0.75"/>'
    c += f'<rect y="560" width="{w}" height="220" fill="url(#fog)"/>'
    c += f'<path d="{ridge(rng, 820, 70, w, 30, h)}" fill="#110d17"/>'
    c += f'<path d="{ridge(rng, 1000, 50, w, 24, h)}" fill="#0a080d"/>'
    c += f'<rect width="{w}" height="{h}" fill="url(#vig)"/>'
    return svg_doc(w, h, defs, c)


def battle_background(w=720, h=1280):
    rng = random.Random(11)
    defs = (
        lin("wall", [(0, "#0c0a0b"), (0.6, "#2a211c"), (1, "#1b1512")])
        + lin("floor", [(0, "#2c241f"), (1, "#0e0b0a")])
        + rad("torch", [(0, "#ffb04a", 0.55), (0.3, "#ff7a1a", 0.2), (1, "#ff7a1a", 0)])
        + rad("vig", [(0.5, "#000", 0), (1, "#000", 0.8)], 0.5, 0.5, 0.75)
    )
    horizon = 800
    c = f'<rect width="{w}" height="{h}" fill="url(#wall)"/>'
    row_h = 56
    for row in range(horizon // row_h + 1):
        y = row * row_h
        off = 0 if row % 2 == 0 else 60
        for x in range(-off, w, 120):
            shade = rng.uniform(0.0, 0.08)
            c += f'<rect x="{x + 2}" y="{y + 2}" width="116" height="{row_h - 4}" rx="6" fill="#000" opacity="{0.18 + shade:.2f}"/>'
    c += f'<path d="M0 {horizon} L{w} {horizon} L{w} {h} L0 {h} Z" fill="url(#floor)"/>'
    for i in range(1, 9):
        x = w / 2 + (i - 4.5) * 80
        c += f'<line x1="{x:.0f}" y1="{horizon}" x2="{w / 2 + (i - 4.5) * 260:.0f}" y2="{h}" stroke="#000" stroke-opacity="0.25" stroke-width="3"/>'
    for k, y in enumerate((860, 960, 1100)):
        c += f'<line x1="0" y1="{y}" x2="{w}" y2="{y}" stroke="#000" stroke-opacity="{0.2 + 0.05 * k:.2f}" stroke-width="3"/>'
    for x in (70, w - 70):
        c += f'<circle cx="{x}" cy="420" r="300" fill="url(#torch)"/>'
        c += f'<rect x="{x - 8}" y="420" width="16" height="70" rx="4" fill="#3a2a1c"/>'
        c += f'<path d="M{x} 372 Q{x + 22} 404 {x} 424 Q{x - 22} 404 {x} 372 Z" fill="#ffcf6a"/>'
    c += f'<rect width="{w}" height="{h}" fill="url(#vig)"/>'
    return svg_doc(w, h, defs, c)


def top_bar(w=720, h=120):
    defs = lin("t", [(0, "#2b2232"), (1, "#120e16")]) + lin("g", [(0, "#6d4c1e"), (0.5, "#f0d185"), (1, "#6d4c1e")], 0, 0, 1, 0)
    c = f'<rect width="{w}" height="{h}" fill="url(#t)"/>'
    c += f'<rect y="{h - 8}" width="{w}" height="5" fill="url(#g)"/>'
    c += f'<rect y="{h - 3}" width="{w}" height="3" fill="#000" opacity="0.6"/>'
    c += f'<path d="M{w / 2 - 40} {h - 6} L{w / 2} {h - 20} L{w / 2 + 40} {h - 6} Z" fill="#f0d185"/>'
    return svg_doc(w, h, defs, c)


def currency_plate(w=200, h=56):
    defs = lin("t", [(0, "#0c0a0e"), (1, "#221b26")])
    c = f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{h / 2 - 2}" fill="url(#t)" stroke="#a57a34" stroke-width="2.5"/>'
    return svg_doc(w, h, defs, c)


def tab_bar(w=720, h=130):
    defs = lin("t", [(0, "#1e1823"), (1, "#0b090d")]) + lin("g", [(0, "#6d4c1e"), (0.5, "#f0d185"), (1, "#6d4c1e")], 0, 0, 1, 0)
    c = f'<rect width="{w}" height="{h}" fill="url(#t)"/>'
    c += f'<rect width="{w}" height="5" fill="url(#g)"/>'
    c += f'<rect y="5" width="{w}" height="3" fill="#000" opacity="0.6"/>'
    for i in range(1, 5):
        x = w * i / 5
        c += f'<line x1="{x:.0f}" y1="22" x2="{x:.0f}" y2="{h - 16}" stroke="#a57a34" stroke-opacity="0.35" stroke-width="2"/>'
    return svg_doc(w, h, defs, c)


def tab(on, w=144, h=120):
    if on:
        defs = rad("g", [(0, "#f0d185", 0.45), (1, "#f0d185", 0)], 0.5, 0.55, 0.6)
        c = f'<rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="16" fill="url(#g)" stroke="#f0d185" stroke-width="3"/>'
    else:
        defs = lin("g", [(0, "#2a2230"), (1, "#151118")])
        c = f'<rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="16" fill="url(#g)" stroke="#5a4526" stroke-width="2"/>'
    return svg_doc(w, h, defs, c)


# ---------------------------------------------------------------------------------------------
# What to draw. Each entry: (resource path, svg, width, height, source icon or None)

SKILL_BANDS = [
    # (first index, element, glyphs)
    (0, "physical", "broadsword battle-axe sword-slice quick-slash crossed-swords war-axe warhammer "
        "flanged-mace spiked-mace halberd trident katana fist mailed-fist punch-blast sword-spin "
        "spinning-sword sword-brandish sword-clash deadly-strike serrated-slash saber-slash "
        "crossed-slashes blade-fall axe-swing thor-hammer hammer-drop enrage muscle-up biceps "
        "two-handed-sword piercing-sword shattered-sword thrown-spear barbed-spear spears "
        "sword-array swords-power swords-emblem winged-sword"),
    (40, "fire", "fire fireball flame fire-breath fire-ray fire-wave fire-zone firewall fire-ring "
        "fire-shield fire-spell-cast fire-punch fire-dash fire-axe fire-bowl fire-gem fire-iris "
        "fire-tail fire-silhouette fire-flower flame-claws flame-spin flame-tunnel fluffy-flame "
        "burning-meteor meteor-impact fragmented-meteor burning-embers burning-skull burning-eye "
        "burning-book burning-passion inferno-bomb lava volcano smoking-volcano wildfires "
        "spiky-explosion bright-explosion three-burning-balls small-fire fireflake ember-shot"),
    (80, "frost", "ice-bolt ice-spear ice-shield ice-spell-cast ice-golem ice-iris ice-bomb "
        "frozen-arrow frozen-block frozen-body frozen-orb frozen-ring frostfire icicles-aura "
        "icicles-fence iceberg snowflake-1 snowflake-2 tension-snowflake snowing "
        "person-in-blizzard cold-heart crystal-cluster crystal-growth crystal-shine crystal-wand "
        "crystal-eye crystalize floating-crystal crystal-bars brain-freeze thermometer-cold "
        "icebergs crystal-ball crystal-shrine ice-cube water-bolt snow-bottle melting-ice-cube "
        "ice-cubes"),
    (120, "lightning", "lightning-storm chain-lightning focused-lightning heavy-lightning "
        "lightning-arc lightning-bow lightning-branches lightning-dome lightning-electron "
        "lightning-flame lightning-frequency lightning-helix lightning-mask lightning-saber "
        "lightning-shadow lightning-shield lightning-shout lightning-slashes lightning-tear "
        "lightning-tree lightning-trio power-lightning sonic-lightning thunder-blade thunder-skull "
        "thunder-struck thunderball arcing-bolt bolt-eye bolt-shield bolt-spell-cast bottled-bolt "
        "plasma-bolt hypersonic-bolt spark-spirit sparkles sparkling-sabre circle-sparks "
        "comet-spark electric-whip energise energy-arrow"),
    (160, "poison", "poison poison-cloud poison-gas acid acid-blob acid-shield acid-tube "
        "dripping-goo goo-explosion goo-skull goo-spurt gooey-daemon gooey-impact slime "
        "transparent-slime snake snake-bite rattlesnake snake-tongue scorpion scorpion-tail "
        "spider-alt hanging-spider spider-web spider-face masked-spider thorny-vine thorn-helix "
        "thorned-arrow crown-of-thorns curling-vines vine-whip vines mushroom-cloud "
        "spotted-mushroom mushrooms-cluster sprout thorny-tentacle snake-spiral scorpion"),
    (200, "holy", "holy-symbol holy-grail holy-water angel-wings angel-outfit sun sunbeams "
        "sun-radiations heraldic-sun barbed-sun sunrise sun-priest sun-spear cross-flare "
        "cross-shield gothic-cross jerusalem-cross templar-shield templar-heart healing "
        "healing-shield health-increase heart-wings shining-heart prayer prayer-beads "
        "enlightenment glowing-hands winged-shield winged-scepter winged-emblem beams-aura "
        "candle-light jeweled-chalice pouring-chalice feathered-wing liberty-wing ankh "
        "holy-oak sun-cloud"),
    (240, "shadow", "hooded-assassin hooded-figure cloak-dagger cloak plain-dagger broad-dagger "
        "daggers thrown-daggers flying-dagger diving-dagger sacrificial-dagger dagger-rose "
        "ninja-head ninja-mask ninja-star ninja-heroic-stance running-ninja shuriken "
        "sharp-shuriken star-shuriken smoke-bomb shadow-follower shadow-grasp two-shadows "
        "bottled-shadow invisible invisible-face evil-moon moon-bats moon-claws midnight-claw "
        "night-sky night-vision warlock-hood executioner-hood devil-mask duality-mask "
        "domino-mask drama-masks bat-mask"),
    (280, "death", "death-skull skull-crossed-bones crowned-skull daemon-skull dread-skull "
        "horned-skull skull-staff raise-skeleton raise-zombie shambling-zombie skeleton "
        "grim-reaper reaper-scythe scythe ghost floating-ghost ghost-ally haunting soul "
        "soul-vessel tombstone coffin graveyard crypt-entrance hasty-grave death-zone death-note "
        "death-star bone-mace bone-knife crossed-bones broken-bone female-vampire "
        "vampire-dracula vampire-cape triple-skulls tentacles-skull skull-in-jar skull-signet "
        "skull-ring"),
    (320, "buff", "shield round-shield edged-shield bordered-shield checked-shield "
        "griffin-shield heart-shield dragon-shield shield-reflect shield-echoes shield-bash "
        "shield-impact surrounded-shield temporary-shield vibrating-shield armor-upgrade "
        "chest-armor layered-armor spiked-armor heart-armor aura rear-aura book-aura magic-swirl "
        "magic-palm magic-portal magic-gate spell-book rune-stone concentration-orb "
        "double-ringed-orb dragon-orb unstable-orb triorb orbital-rays team-upgrade upgrade "
        "tarot-08-strength green-power laurel-crown imperial-crown"),
    (360, "debuff", "knocked-out-stars breaking-chain crossed-chains manacles imprisoned "
        "prisoner cage circle-cage zigzag-cage bird-cage wolf-trap mantrap box-trap time-trap "
        "sinking-trap cobweb web-spit large-wound open-wound ragged-wound rough-wound "
        "sword-wound scar-wound stitched-wound spotted-wound feather-wound cracked-shield "
        "cracked-helm sword-break hammer-break broken-heart shattered-heart night-sleep sleepy "
        "divided-spiral oily-spiral spiral-arrow spiral-thrust earth-crack groundbreaker "
        "andromeda-chain wavy-chains chained-heart health-decrease heart-minus"),
]
SKILL_SHEET_SIZE = 400

# Icons the code asks for by number; they keep these looks whatever band they fall in.
SKILL_FIXED = {
    10: ("cursed-star", "death"),  # curse: more damage taken
    21: ("bleeding-wound", "debuff"),  # bleeding
    81: ("spiked-halo", "holy"),  # immune after revival
    84: ("armor-downgrade", "debuff"),
    138: ("heart-plus", "nature"),  # healing over time
    150: ("poison-bottle", "poison"),  # poison
    202: ("broken-shield", "debuff"),
    266: ("crenulated-shield", "steel"),  # immune to physical damage
    313: ("crowned-heart", "holy"),  # last stand
    360: ("knocked-out-stars", "debuff"),  # stunned
    369: ("lightning-dissipation", "lightning"),  # shocked
    371: ("magic-shield", "arcane"),  # immune to magic damage
}

NAMED_SKILLS = {  # Img/Skill/<id>
    1: ("shield-echoes", "buff"),
    309: ("heart-tower", "nature"),
    310: ("magic-swirl", "arcane"),
    311: ("two-coins", "gold"),
    322: ("healing", "holy"),
    514: ("triple-claws", "physical"),
}

EQUIP_SLOTS = {  # slot number -> eight glyphs, from plain to finest
    1: "leather-boot boots metal-boot fur-boot steeltoe-boots walking-boot tabi-boot winged-leg",
    2: "light-helm visored-helm horned-helm crested-helmet spartan-helmet viking-helmet brutal-helm overlord-helm",
    3: "ring globe-ring diamond-ring power-ring skull-ring fire-ring frozen-ring big-diamond-ring",
    4: "broadsword battle-axe flanged-mace plain-dagger wizard-staff war-axe relic-blade crystal-wand",
    5: "leather-vest chain-mail breastplate armor-vest robe layered-armor spiked-armor cape-armor",
    6: "round-shield bordered-shield roman-shield spiked-shield tribal-shield dragon-shield spell-book skull-shield",
}

# Img/Bg/Equip/<name>: tintable glyphs (empty-slot silhouettes 1..6 and battle tile icons)
TILE_GLYPHS = {
    "1": "leather-boot",
    "2": "visored-helm",
    "3": "ring",
    "4": "broadsword",
    "5": "breastplate",
    "6": "round-shield",
    "100": "open-treasure-chest",
    "Axe": "battle-axe",
    "1x": "spell-book",
    "700": "shop",
    "300": "perspective-dice-six-faces-random",
    "Potion": "round-potion",
    "Scroll": "tied-scroll",
    "Head": "wizard-face",
    "jk": "gold-mine",
}

# Img/Bg/b1/<n>: material and feature sheet
MATERIAL_SHEET = [
    # (glyph, top colour, bottom colour)
    ("knapsack", "#f0dcb8", "#8a6a3a"),  # 0 generic
]
GEM_FAMILIES = [("cut-diamond", "#ffd0d0", "#c8142a"), ("cut-diamond", "#d6e6ff", "#2450d8"),
                ("cut-diamond", "#dcffe0", "#1f9a3a")]
RUNE_GLYPHS = "rune-stone stone-tablet hieroglyph-y zigzag-hieroglyph chameleon-glyph"
SUIT_STONES = [("stone-sphere", c1, c2) for c1, c2 in (
    ("#ffe0b0", "#c46a12"), ("#e6d8ff", "#6a3ac8"), ("#d8fff6", "#1a9a84"),
    ("#ffd8e8", "#c21a6a"), ("#f8f8f8", "#707888"), ("#fff6c0", "#b89212"))]
OTHER_MATERIALS = [
    ("ore", "#e0e0e0", "#6a6a6a"),  # 37 ore
    ("crystal-growth", "#efe0ff", "#8a4ad8"),  # 38 enhancement stone
    ("gold-bar", "#fff3ad", "#b8860b"),  # 39 gold bar
    ("scroll-unfurled", "#fff2d6", "#b08a52"),  # 40 scroll
    ("feather", "#ffffff", "#9aa8c8"),  # 41 feather
    ("bone-gnawer", "#fffbe8", "#b8a880"),  # 42 bone
    ("emerald", "#dcffe0", "#1f9a3a"),  # 43
    ("topaz", "#fff3c0", "#d89a12"),  # 44
    ("amethyst", "#f2dcff", "#8a3ac8"),  # 45
    ("oyster-pearl", "#ffffff", "#b8b0c8"),  # 46
    ("gold-nuggets", "#fff3ad", "#b8860b"),  # 47
    ("locked-chest", "#f6c994", "#8a5522"),  # 48
    ("key-lock", "#fff3ad", "#b8860b"),  # 49
]
FEATURE_GLYPHS = [  # 50..63 features
    ("star-formation", "#fff6c0", "#d8a012"), ("wingfoot", "#e2f0ff", "#5a7ea8"),
    ("brain", "#ffd8f0", "#c2408a"), ("muscle-up", "#ffd8c8", "#b8502a"),
    ("heart-beats", "#ffc7c7", "#c21a2a"), ("eye-target", "#dcffe9", "#2a9a62"),
    ("lightning-helix", "#fffbd6", "#d8b012"), ("mighty-force", "#f2dcff", "#7b3fba"),
    ("regeneration", "#dcffe0", "#2a9a3a"), ("cycle", "#e2f0ff", "#3a6ac8"),
    ("laurels-trophy", "#fff3ad", "#b8860b"), ("gift-of-knowledge", "#fff2d6", "#b08a52"),
    ("aura", "#f2dcff", "#8a3ac8"), ("sun", "#fff6c0", "#e08a12"),
]

ARTIFACTS = [  # Img/Bg/Artifact/<n>, n from 1
    ("glowing-artifact", "#fff3ad", "#c8920b"), ("crystal-ball", "#e6d8ff", "#6a3ac8"),
    ("holy-grail", "#fff6c0", "#d8a012"), ("magic-lamp", "#fff3ad", "#b8860b"),
    ("ankh", "#fff6c0", "#d89a12"), ("gem-pendant", "#ffd0d0", "#c8142a"),
    ("jewel-crown", "#fff3ad", "#b8860b"), ("dragon-orb", "#ffd691", "#c24a10"),
    ("hunting-horn", "#f6c994", "#8a5522"), ("mirror-mirror", "#e2f0ff", "#5a7ea8"),
    ("secret-book", "#f2dcff", "#7b3fba"), ("relic-blade", "#e6e6e6", "#6a7a8a"),
]

ENEMIES = {  # Img/Bg/Enemy/<id>: (glyph, palette)
    1: ("skeleton", "death"), 2: ("goblin-head", "nature"), 3: ("rat", "physical"),
    4: ("evil-bat", "shadow"), 5: ("wolf-head", "frost"), 6: ("spider-face", "poison"),
    7: ("shambling-zombie", "death"), 8: ("imp", "fire"), 9: ("ghost", "death"),
    10: ("orc-head", "nature"), 11: ("troll", "nature"), 12: ("boar", "physical"),
    13: ("bear-head", "physical"), 14: ("harpy", "shadow"), 15: ("gargoyle", "steel"),
    16: ("minotaur", "physical"), 17: ("cyclops", "physical"), 18: ("rock-golem", "steel"),
    19: ("ice-golem", "frost"), 20: ("wyvern", "nature"), 21: ("hydra", "poison"),
    22: ("dragon-head", "fire"), 23: ("daemon-skull", "fire"), 24: ("gooey-daemon", "poison"),
    25: ("witch-face", "arcane"), 26: ("warlock-hood", "arcane"), 27: ("grim-reaper", "death"),
    28: ("female-vampire", "debuff"), 29: ("vampire-dracula", "debuff"), 30: ("werewolf", "shadow"),
    31: ("wolf-howl", "physical"), 32: ("scorpion", "poison"), 33: ("rattlesnake", "poison"),
    34: ("slime", "nature"), 35: ("spotted-mushroom", "poison"), 36: ("tree-face", "nature"),
    37: ("fish-monster", "frost"), 38: ("metal-golem-head", "steel"), 39: ("dread-skull", "death"),
    40: ("crowned-skull", "gold"), 41: ("horned-skull", "fire"), 42: ("diablo-skull", "debuff"),
    43: ("dragon-head", "debuff"), 44: ("sea-dragon", "frost"),
    45: ("black-knight-helm", "steel"), 46: ("executioner-hood", "debuff"),
    47: ("floating-ghost", "frost"), 48: ("imp-laugh", "fire"),
    1000: ("spiked-dragon-head", "frost"),  # the frost dragon companion
}

HEROES = {  # Img/Bg/User/<id>
    1: ("barbarian", ("#2a0c08", "#9a3a1e", "#fff1dd", "#e0a070")),  # warrior
    2: ("hood", ("#120a1c", "#4f2a70", "#f3e6ff", "#b98de6")),  # assassin
    3: ("visored-helm", ("#2b1d05", "#a9801c", "#fffdf0", "#ffd66b")),  # paladin
    4: ("cowled", ("#081612", "#236050", "#eafff5", "#7fe0b0")),  # necromancer
}

MERCENARIES = {  # Img/Bg/Mercenary/<id> and <id>_1
    1: ("bowman", "nature"), 2: ("spartan", "physical"), 3: ("wizard-face", "arcane"),
    4: ("monk-face", "holy"), 5: ("dwarf-face", "steel"), 6: ("woman-elf-face", "frost"),
    7: ("mounted-knight", "buff"), 8: ("ninja-head", "shadow"),
}

DUNGEONS = {  # Img/Bg/DunBg/<n>
    1: ("forest-entrance", "nature"), 2: ("cave-entrance", "steel"), 3: ("crypt-entrance", "death"),
    4: ("volcano", "fire"), 5: ("iceberg", "frost"), 6: ("evil-tower", "arcane"),
    7: ("castle-ruins", "shadow"), 8: ("spider-web", "poison"),
}

HOME_ICONS = {  # Img/Ui/ico_<name>
    "hero": "barbute", "mercenary": "swordman", "equip": "knapsack", "skill": "spell-book",
    "talent": "tree-branch", "shop": "shop", "artifact": "glowing-artifact", "task": "scroll-quill",
    "setup": "cog", "battle": "crossed-swords", "dungeon": "dungeon-gate", "realm": "magic-portal",
    "resource": "gold-mine", "feature": "star-formation", "guide": "open-book", "sign": "calendar",
    "video": "film-spool", "upload": "cloud-upload", "download": "cloud-download",
    "close": "cancel", "lock": "padlock", "check": "check-mark",
    "gamble": "rolling-dices", "auto": "cycle", "potion_life": "health-potion",
    "potion_mana": "magic-potion", "attribute": "upgrade",
}


def build_jobs(icons):
    jobs = []  # (path, svg, w, h, source)

    def add(path, svg, w, h, source=None):
        jobs.append((path, svg, w, h, source))

    # Skill and buff icon sheet
    sheet = {}
    used = set()
    for idx, (glyph_name, pal) in SKILL_FIXED.items():
        sheet[idx] = (glyph_name, pal)
        used.add(glyph_name)
    for first, element, names in SKILL_BANDS:
        pool = [n for n in names.split() if n not in used]
        i = first
        for n in pool:
            while i in sheet:
                i += 1
            if i >= first + 40:
                break
            sheet[i] = (n, element)
            used.add(n)
            i += 1
    missing = [i for i in range(SKILL_SHEET_SIZE) if i not in sheet]
    if missing:
        raise SystemExit(f"skill sheet has holes at {missing}")
    for i in range(SKILL_SHEET_SIZE):
        n, pal = sheet[i]
        add(f"Img/Bg/ico/{i}", framed_icon(icons, n, ELEMENT[pal], 80), 80, 80, n)
    for sid, (n, pal) in NAMED_SKILLS.items():
        add(f"Img/Skill/{sid}", framed_icon(icons, n, ELEMENT[pal], 96), 96, 96, n)

    # Item template icons, quality frames, slot and tile glyphs
    for slot, names in EQUIP_SLOTS.items():
        for k, n in enumerate(names.split()):
            g1, g2 = TIERS[k]
            glow = {6: "#c070ff", 7: "#ff8a2a"}.get(k)
            add(f"Img/Equip/{slot}_{k + 1}", item_icon(icons, n, g1, g2, 112, glow), 112, 112, n)
    for q in range(1, 8):
        add(f"Img/Bg/EquipBg/{q}", quality_frame(q, 128), 128, 128)
    for name, n in TILE_GLYPHS.items():
        add(f"Img/Bg/Equip/{name}", plain_glyph(icons, n, "#d8d2c8", 112), 112, 112, n)

    # Material / feature sheet
    mats = list(MATERIAL_SHEET)
    for fam in GEM_FAMILIES:
        for grade in range(5):
            mats.append(fam + (grade,))
    runes = RUNE_GLYPHS.split()
    rune_cols = [("#fff2d6", "#b08a52"), ("#e2f0ff", "#4a7ec8"), ("#f2dcff", "#8a3ac8")]
    for r in range(15):
        c1, c2 = rune_cols[r // 5]
        mats.append((runes[r % 5], c1, c2))
    mats += SUIT_STONES + OTHER_MATERIALS + FEATURE_GLYPHS
    for i, m in enumerate(mats):
        n, c1, c2 = m[:3]
        glow = None
        if len(m) == 4:  # gem grades glow more as they rise
            glow = [None, None, "#ffffff", c2, "#fff2a0"][m[3]]
        elif 16 <= i <= 30:
            glow = c2
        add(f"Img/Bg/b1/{i}", item_icon(icons, n, c1, c2, 96, glow), 96, 96, n)

    for i, (n, c1, c2) in enumerate(ARTIFACTS, 1):
        add(f"Img/Bg/Artifact/{i}", item_icon(icons, n, c1, c2, 112, c2), 112, 112, n)

    # Portraits
    for eid, (n, pal) in ENEMIES.items():
        rim = RIM if eid < 40 and eid != 1000 else [(0, "#ffe9a8"), (0.5, "#d8a53a"), (1, "#8a2a1a")]
        add(f"Img/Bg/Enemy/{eid}", portrait(icons, n, ELEMENT[pal], 160, 160, rim=rim), 160, 160, n)
    for hid, (n, pal) in HEROES.items():
        add(f"Img/Bg/User/{hid}", portrait(icons, n, pal, 256, 256), 256, 256, n)
    for mid, (n, pal) in MERCENARIES.items():
        add(f"Img/Bg/Mercenary/{mid}", portrait(icons, n, ELEMENT[pal], 256, 256), 256, 256, n)
        add(f"Img/Bg/Mercenary/{mid}_1", portrait(icons, n, ELEMENT[pal], 128, 128, round_=True), 128, 128, n)

    for did, (n, pal) in DUNGEONS.items():
        add(f"Img/Bg/DunBg/{did}", banner(icons, n, ELEMENT[pal]), 400, 160, n)

    # Switches and battle-screen toggles
    add("Img/Bg/kgt/0", toggle(False), 128, 64)
    add("Img/Bg/kgt/1", toggle(True), 128, 64)
    add("Img/Bg/bg/109", framed_icon(icons, "cycle", ELEMENT["gold"], 96), 96, 96, "cycle")
    add("Img/Bg/bg/110", framed_icon(icons, "cycle", ("#101012", "#3a3a40", "#c8c8c8", "#6a6a70"), 96),
        96, 96, "cycle")
    add("Img/Bg/Button", button(240, 84, "#3a3140", "#1a151e"), 240, 84)
    add("Img/Bg/ButtonR", button(240, 84, "#c0392b", "#5e1610", rim="#ffe08a"), 240, 84)

    # Home and battle screen pieces
    add("Img/Ui/bg_home", home_background(), 720, 1280)
    add("Img/Ui/bg_battle", battle_background(), 720, 1280)
    add("Img/Ui/topbar", top_bar(), 720, 120)
    add("Img/Ui/currency", currency_plate(), 200, 56)
    add("Img/Ui/tabbar", tab_bar(), 720, 130)
    add("Img/Ui/tab", tab(False), 144, 120)
    add("Img/Ui/tab_on", tab(True), 144, 120)
    add("Img/Ui/panel", panel(640, 960), 640, 960)
    add("Img/Ui/panel_wide", panel(680, 480), 680, 480)
    add("Img/Ui/panel_small", panel(560, 320, 22), 560, 320)
    for name, top, bottom in (("gold", "#e0b54a", "#7a5514"), ("red", "#c0392b", "#5e1610"),
                              ("blue", "#3f6fc0", "#16305e"), ("green", "#3f9a4a", "#164a1e"),
                              ("grey", "#5a5460", "#25212a"), ("purple", "#8a4ac0", "#3a1660")):
        add(f"Img/Ui/button_{name}", button(240, 84, top, bottom), 240, 84)
    add("Img/Ui/slot", quality_frame(1, 128), 128, 128)
    add("Img/Ui/bar_back", bar_back(320, 32), 320, 32)
    for name, top, bottom in (("life", "#ff6a5a", "#a0141a"), ("mana", "#6ab0ff", "#1a3aa0"),
                              ("exp", "#ffe27a", "#b8860b"), ("auto", "#8ae27a", "#2a8a1a")):
        add(f"Img/Ui/bar_{name}", bar(320, 32, top, bottom), 320, 32)
    add("Img/Ui/money", item_icon(icons, "two-coins", "#fff3ad", "#c8920b", 64), 64, 64, "two-coins")
    # The run's gold, kept apart from the account's coins by its own shape.
    add("Img/Ui/pouch", item_icon(icons, "swap-bag", "#ffe3a8", "#a8641c", 64), 64, 64, "swap-bag")
    add("Img/Ui/masonry", item_icon(icons, "cut-diamond", "#f0fbff", "#3ab8e8", 64, "#7fe0ff"), 64, 64,
        "cut-diamond")
    add("Img/Ui/stone", item_icon(icons, "crystal-growth", "#efe0ff", "#8a4ad8", 64), 64, 64,
        "crystal-growth")
    for name, n in HOME_ICONS.items():
        add(f"Img/Ui/ico_{name}", plain_glyph(icons, n, "#e8c878", 96), 96, 96, n)
    for name, turn in (("left", 90), ("right", -90)):  # the set's arrow points down
        add(f"Img/Ui/ico_{name}", plain_glyph(icons, "plain-arrow", "#e8c878", 96, turn=turn), 96, 96,
            "plain-arrow")
    return jobs, mats


# ---------------------------------------------------------------------------------------------
# Rendering and index files


def render(job, root):
    path, svg, w, h, _ = job
    out = os.path.join(root, path + ".png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-f", "png", "-o", out],
                   input=svg.encode("utf-8"), check=True)
    return os.path.getsize(out)


def ranges(nums):
    nums = sorted(nums)
    out, start, prev = [], nums[0], nums[0]
    for n in nums[1:] + [None]:
        if n is not None and n == prev + 1:
            prev = n
            continue
        out.append(f"{start}" if start == prev else f"{start}..{prev}")
        if n is not None:
            start = prev = n
    return ", ".join(out)


def write_index(root, jobs, mats, sizes):
    band_names = {b[0]: b[1] for b in SKILL_BANDS}
    lines = [
        "# Picture index",
        "",
        "Generated by `tools/make_assets.sh`; do not edit by hand. A resource path P is the file",
        "`data/P.png`. Numbered sprite sheets are folders of numbered PNGs.",
        "",
        f"{len(jobs)} pictures, {sum(sizes.values()) / 1024:.0f} KiB.",
        "",
        "## Sprite sheets",
        "",
        f"- `Img/Bg/ico/{{0..{SKILL_SHEET_SIZE - 1}}}` (80x80): skill and buff icons. Bands of forty by look:",
    ]
    for first in sorted(band_names):
        lines.append(f"  - {first}..{first + 39}: {band_names[first]}")
    lines.append("  - fixed looks inside the bands: " + ", ".join(
        f"{i} {n} ({p})" for i, (n, p) in sorted(SKILL_FIXED.items())))
    lines += [
        f"- `Img/Bg/b1/{{0..{len(mats) - 1}}}` (96x96): materials and features.",
        "  - 0 bag; 1..5 red gem grades 1-5; 6..10 blue gems; 11..15 green gems;",
        "  - 16..30 runes (three colour rows of five); 31..36 suit stones;",
        "  - 37 ore, 38 enhancement stone, 39 gold bar, 40 scroll, 41 feather, 42 bone, 43 emerald,",
        "    44 topaz, 45 amethyst, 46 pearl, 47 gold nuggets, 48 locked chest, 49 key;",
        "  - 50..63 feature emblems.",
        "- `Img/Bg/kgt/0` switch off, `Img/Bg/kgt/1` switch on (128x64).",
        "",
        "## Single pictures",
        "",
    ]
    groups = {}
    for path, _, w, h, _ in jobs:
        folder, name = path.rsplit("/", 1)
        groups.setdefault((folder, w, h), []).append(name)
    for (folder, w, h), names in sorted(groups.items()):
        if folder in ("Img/Bg/ico", "Img/Bg/b1"):
            continue
        if folder == "Img/Equip":
            lines.append(f"- `Img/Equip/` ({w}x{h}): <slot>_<n> for slot 1..6 and n 1..8 (1_1 .. 6_8)")
            continue
        nums = [int(n) for n in names if n.isdigit()]
        words = [n for n in names if not n.isdigit()]
        shown = []
        if nums:
            shown.append(ranges(nums))
        shown += words
        lines.append(f"- `{folder}/` ({w}x{h}): " + ", ".join(shown))
    lines += [
        "",
        "Notes:",
        "- `Img/Equip/<slot>_<n>`: item template icons, slot 1 boots, 2 helmet, 3 ring, 4 main hand,",
        "  5 chest, 6 off hand; n 1..8 from plain iron to ember-glowing. A template's `ico` is",
        "  `Equip/<slot>_<n>` (the code prefixes `Img/`).",
        "- `Img/Bg/EquipBg/1..6` quality frames (grey, green, blue, pink, orange, copper); 7 = selected.",
        "- `Img/Bg/Equip/1..6` light empty-slot silhouettes in slot order; the other names there are",
        "  the battle tile icons (light, meant to be tinted).",
        "- `Img/Bg/Enemy/1` skeleton, `5` frost wolf, `1000` frost dragon; 40+ have a boss rim.",
        "- `Img/Bg/User/1..4` warrior, assassin, paladin, necromancer.",
        "- `Img/Bg/Mercenary/<id>` 256 portrait, `<id>_1` round battle portrait: 1 archer, 2 spearman,",
        "  3 mage, 4 priest, 5 dwarf, 6 elf, 7 knight, 8 ninja.",
        "- `Img/Bg/bg/109` automatic play on, `110` off. `Img/Bg/ButtonR` selected button, `Img/Bg/Button` normal.",
        "- `Img/Ui/ico_*` light home-screen glyphs; `Img/Ui/bar_*` fill bars over `bar_back`.",
        "",
        "Source glyph of every picture: `data/Img/SOURCES.tsv`.",
        "",
    ]
    with open(os.path.join(root, "Img", "INDEX.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    with open(os.path.join(root, "Img", "SOURCES.tsv"), "w", encoding="utf-8") as f:
        f.write("path\tgame-icons glyph (empty = drawn by us)\n")
        for path, _, _, _, src in jobs:
            f.write(f"data/{path}.png\t{src or ''}\n")


CREDITS = """# Credits

## Pictures

Glyphs in the pictures under `data/Img/` come from the **{name}** icon set
({url}), by {author} and its contributors (Lorc, Delapouite and others listed on
https://game-icons.net), licensed under **{licence}** ({licence_url},
https://creativecommons.org/licenses/by/3.0/). Version {version} of the set was used.

Changes: the glyphs were recoloured with gradients, outlined, given shadows, placed on our own
frames and plates, and rasterised to PNG. {glyphs} glyphs of the set are used in {files} of the
{total} pictures; `data/Img/SOURCES.tsv` names the glyph behind each file. Frames, panels, buttons,
bars, switches and the home and battle backgrounds are drawn by our own generator
(`tools/make_assets.py`), as is everything in a picture that is not a glyph.

## Sounds

Everything under `data/Sound/` is synthesised by `tools/make_sounds.py` from plain waveforms; no
recorded or third-party audio is used.

## Regenerating

`tools/make_assets.sh` rebuilds `data/Img/` and `data/Sound/` (needs npm, rsvg-convert and
python3). The list of resource paths is `data/Img/INDEX.md` and `data/Sound/INDEX.md`.
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--icons", required=True)
    ap.add_argument("--info", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--version", default="")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = ap.parse_args()

    icons = Icons(args.icons)
    with open(args.info, encoding="utf-8") as f:
        info = json.load(f)
    jobs, mats = build_jobs(icons)
    paths = [j[0] for j in jobs]
    if len(paths) != len(set(paths)):
        raise SystemExit("two pictures share a path")

    data = os.path.abspath(args.data)
    tmp = os.path.join(data, ".Img.tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda j: render(j, tmp), jobs))
    files = [os.path.join(tmp, p + ".png") for p in paths]
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        sizes = dict(zip(paths, pool.map(pngpal.shrink, files, chunksize=4)))
    final = os.path.join(data, "Img")
    write_index(tmp, jobs, mats, sizes)
    shutil.rmtree(final, ignore_errors=True)
    os.rename(os.path.join(tmp, "Img"), final)
    shutil.rmtree(tmp)

    from_set = sum(1 for j in jobs if j[4])
    with open(os.path.join(data, "CREDITS.md"), "w", encoding="utf-8") as f:
        f.write(CREDITS.format(
            name=info["name"], url=info["author"]["url"], author=info["author"]["name"],
            licence=info["license"]["title"], licence_url=info["license"]["url"],
            version=args.version or "(unknown)", glyphs=len(icons.used), files=from_set,
            total=len(jobs)))
    print(f"pictures: {len(jobs)} files, {sum(sizes.values()) / 1024:.0f} KiB")


if __name__ == "__main__":
    sys.exit(main())
