#!/usr/bin/env python3
"""Synthesises the game's sound effects and music loops as 16-bit mono WAV files.

Standard library only; every random choice comes from fixed seeds, so the files are identical
on every run. Usage: make_sounds.py --out DATA_DIR/Sound
"""

import argparse
import math
import os
import random
import shutil
import struct
import wave

FX_RATE = 22050
MUSIC_RATE = 16000  # music is pads and low notes; this keeps the loops small
TAU = 2 * math.pi


# ---------------------------------------------------------------------------------------------
# Building blocks. A sound is a list of floats at a given rate.


def silence(seconds, rate):
    return [0.0] * int(seconds * rate)


def mix(dst, src, at=0, gain=1.0, wrap=False):
    """Adds src into dst from sample `at`; with wrap the tail continues at the start (loops)."""
    n = len(dst)
    for i, v in enumerate(src):
        j = at + i
        if j >= n:
            if not wrap:
                break
            j %= n
        dst[j] += v * gain
    return dst


def tone(freq, seconds, rate, harmonics=((1, 1.0),), attack=0.005, decay=None, sweep_to=None,
         vibrato=0.0):
    """Additive tone. decay: time constant of an exponential fade (None = hold then release)."""
    n = int(seconds * rate)
    out = [0.0] * n
    phase = 0.0
    release = min(0.02, seconds / 4)
    for i in range(n):
        t = i / rate
        f = freq if sweep_to is None else freq * (sweep_to / freq) ** (t / seconds)
        if vibrato:
            f *= 1 + vibrato * math.sin(TAU * 5.5 * t)
        phase += TAU * f / rate
        v = 0.0
        for k, amp in harmonics:
            v += amp * math.sin(phase * k)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        if decay is not None:
            env *= math.exp(-t / decay)
        left = seconds - t
        if left < release:
            env *= left / release
        out[i] = v * env
    return out


def noise(seconds, rate, rng, decay=None, attack=0.002):
    n = int(seconds * rate)
    out = []
    for i in range(n):
        t = i / rate
        env = min(1.0, t / attack) if attack > 0 else 1.0
        if decay is not None:
            env *= math.exp(-t / decay)
        out.append(rng.uniform(-1, 1) * env)
    return out


def lowpass(sig, cutoff, rate):
    a = 1 - math.exp(-TAU * cutoff / rate)
    y = 0.0
    out = []
    for v in sig:
        y += a * (v - y)
        out.append(y)
    return out


def highpass(sig, cutoff, rate):
    low = lowpass(sig, cutoff, rate)
    return [v - lv for v, lv in zip(sig, low)]


def pluck(freq, seconds, rate, rng, damping=0.996, bright=0.5):
    """Plucked string (Karplus-Strong)."""
    period = max(2, int(rate / freq))
    buf = [rng.uniform(-1, 1) for _ in range(period)]
    buf = lowpass(buf, rate * bright / 2, rate) if bright < 1 else buf
    out = []
    idx = 0
    for _ in range(int(seconds * rate)):
        cur = buf[idx]
        nxt = buf[(idx + 1) % period]
        buf[idx] = damping * 0.5 * (cur + nxt)
        out.append(cur)
        idx = (idx + 1) % period
    return out


def scale(sig, gain):
    return [v * gain for v in sig]


def normalise(sig, peak=0.85):
    top = max((abs(v) for v in sig), default=0.0)
    return sig if top == 0 else [v * peak / top for v in sig]


def fade(sig, rate, start=0.003, end=0.01):
    n = len(sig)
    a, b = int(start * rate), int(end * rate)
    for i in range(min(a, n)):
        sig[i] *= i / a
    for i in range(min(b, n)):
        sig[n - 1 - i] *= i / b
    return sig


def note(name):
    """'A4' -> Hz."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest[0] in "#b":
        semis += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12)


def write_wav(path, sig, rate):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in sig)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


# ---------------------------------------------------------------------------------------------
# Effects

SQUAREISH = ((1, 1.0), (3, 0.33), (5, 0.2), (7, 0.14))
BELL = ((1, 1.0), (2.76, 0.4), (5.4, 0.2))


def fx_click(rng):
    r = FX_RATE
    s = tone(2300, 0.035, r, ((1, 1.0), (2, 0.3)), attack=0.0005, decay=0.006)
    mix(s, highpass(noise(0.01, r, rng, decay=0.002), 3000, r), gain=0.4)
    return normalise(s, 0.7)


def fx_hit(rng):
    r = FX_RATE
    s = tone(170, 0.18, r, ((1, 1.0), (2, 0.3)), attack=0.001, decay=0.05, sweep_to=55)
    mix(s, lowpass(noise(0.1, r, rng, decay=0.025), 2500, r), gain=0.9)
    return normalise(s)


def fx_crit(rng):
    r = FX_RATE
    s = tone(200, 0.34, r, ((1, 1.0), (2, 0.4)), attack=0.001, decay=0.06, sweep_to=50)
    mix(s, lowpass(noise(0.14, r, rng, decay=0.035), 4000, r), gain=1.0)
    for f, g in ((1180, 0.35), (1730, 0.25), (2630, 0.18)):
        mix(s, tone(f, 0.3, r, attack=0.001, decay=0.09), at=int(0.01 * r), gain=g)
    return normalise(s, 0.9)


def fx_fire(rng):
    r = FX_RATE
    n = noise(0.55, r, rng, attack=0.08, decay=0.2)
    s = lowpass(n, 1400, r)
    mix(s, tone(90, 0.55, r, attack=0.05, decay=0.25), gain=0.4)
    for _ in range(26):
        at = int(rng.uniform(0.02, 0.45) * r)
        mix(s, highpass(noise(0.006, r, rng, decay=0.0015), 2000, r), at=at, gain=rng.uniform(0.3, 0.8))
    return normalise(fade(s, r))


def fx_frost(rng):
    r = FX_RATE
    s = silence(0.5, r)
    for k, f in enumerate((2637, 3136, 3951, 4699)):
        mix(s, tone(f * rng.uniform(0.995, 1.005), 0.4, r, BELL, attack=0.002, decay=0.12),
            at=int(k * 0.03 * r), gain=0.4)
    mix(s, highpass(noise(0.45, r, rng, attack=0.05, decay=0.12), 5000, r), gain=0.3)
    return normalise(fade(s, r))


def fx_lightning(rng):
    r = FX_RATE
    s = silence(0.42, r)
    burst = highpass(noise(0.42, r, rng, decay=0.15), 600, r)
    gate = 1.0
    for i, v in enumerate(burst):
        if i % int(0.012 * r) == 0:
            gate = rng.choice((0.15, 1.0, 1.0, 0.5))
        s[i] += v * gate
    mix(s, tone(1200, 0.3, r, SQUAREISH, attack=0.001, decay=0.08, sweep_to=120), gain=0.35)
    return normalise(fade(s, r))


def fx_poison(rng):
    r = FX_RATE
    s = silence(0.48, r)
    for _ in range(9):
        at = int(rng.uniform(0.0, 0.36) * r)
        f = rng.uniform(220, 420)
        mix(s, tone(f, 0.08, r, attack=0.005, decay=0.03, sweep_to=f * 2.2), at=at, gain=0.6)
    mix(s, lowpass(noise(0.48, r, rng, attack=0.05, decay=0.2), 600, r), gain=0.5)
    return normalise(fade(s, r), 0.75)


def fx_heal(rng):
    r = FX_RATE
    s = silence(0.75, r)
    for k, n in enumerate(("C5", "E5", "G5", "C6")):
        mix(s, tone(note(n), 0.5, r, BELL, attack=0.01, decay=0.2), at=int(k * 0.07 * r), gain=0.5)
    mix(s, highpass(noise(0.7, r, rng, attack=0.2, decay=0.2), 6000, r), gain=0.12)
    return normalise(fade(s, r), 0.75)


def fx_buff(rng):
    r = FX_RATE
    s = tone(300, 0.5, r, ((1, 1.0), (2, 0.3), (3, 0.15)), attack=0.05, decay=0.25, sweep_to=900)
    for n in ("A4", "E5", "A5"):
        mix(s, tone(note(n), 0.4, r, attack=0.02, decay=0.15), at=int(0.12 * r), gain=0.3)
    return normalise(fade(s, r), 0.75)


def fx_levelup(rng):
    r = FX_RATE
    s = silence(1.1, r)
    for k, n in enumerate(("G4", "C5", "E5", "G5")):
        mix(s, tone(note(n), 0.16, r, SQUAREISH, attack=0.004, decay=0.1), at=int(k * 0.09 * r), gain=0.4)
    for n in ("C5", "E5", "G5", "C6"):
        mix(s, tone(note(n), 0.7, r, SQUAREISH, attack=0.01, decay=0.3, vibrato=0.004),
            at=int(0.36 * r), gain=0.25)
    return normalise(fade(s, r), 0.8)


def fx_coin(rng):
    r = FX_RATE
    s = silence(0.32, r)
    mix(s, tone(988, 0.08, r, SQUAREISH, attack=0.001, decay=0.05), gain=0.5)
    mix(s, tone(1319, 0.26, r, SQUAREISH, attack=0.001, decay=0.08), at=int(0.06 * r), gain=0.5)
    return normalise(s, 0.65)


def fx_error(rng):
    r = FX_RATE
    s = silence(0.32, r)
    mix(s, lowpass(tone(220, 0.13, r, SQUAREISH, attack=0.003), 1500, r), gain=0.6)
    mix(s, lowpass(tone(175, 0.17, r, SQUAREISH, attack=0.003), 1500, r), at=int(0.14 * r), gain=0.6)
    return normalise(s, 0.4)  # square waves sound loud for their peak


# ---------------------------------------------------------------------------------------------
# Music loops: whole bars, note tails wrapped to the start so the loop has no seam.


def pad(chord, seconds, rate):
    out = silence(seconds, rate)
    for n in chord:
        f = note(n)
        for det in (0.997, 1.003):
            mix(out, tone(f * det, seconds, rate, ((1, 1.0), (2, 0.35), (3, 0.18), (4, 0.08)),
                          attack=seconds * 0.35), gain=0.18)
    return lowpass(out, 1800, rate)


def music_home():
    r = MUSIC_RATE
    rng = random.Random(3)
    bar = 2.0  # 120 bpm, 4/4
    chords = [("A3", "C4", "E4"), ("F3", "A3", "C4"), ("C3", "E3", "G3"), ("G3", "B3", "D4"),
              ("A3", "C4", "E4"), ("F3", "A3", "C4"), ("D3", "F3", "A3"), ("E3", "G#3", "B3")]
    roots = ["A2", "F2", "C2", "G2", "A2", "F2", "D2", "E2"]
    song = silence(bar * len(chords), r)
    for i, (ch, root) in enumerate(zip(chords, roots)):
        at = int(i * bar * r)
        mix(song, pad(ch, bar * 1.25, r), at=at, gain=0.8, wrap=True)
        mix(song, tone(note(root), bar, r, ((1, 1.0), (2, 0.25)), attack=0.02, decay=0.9),
            at=at, gain=0.35, wrap=True)
        arp = [ch[0], ch[1], ch[2], ch[1]] * 2
        for k, n in enumerate(arp):
            f = note(n) * 2
            mix(song, pluck(f, 0.9, r, rng, damping=0.994), at=at + int(k * bar / 8 * r),
                gain=0.28, wrap=True)
    # a slow melody over the second half
    melody = [("E5", 0, 1.0), ("D5", 1, 0.5), ("C5", 1.5, 0.5), ("E5", 2, 1.5), ("B4", 3.5, 0.5),
              ("C5", 4, 1.0), ("A4", 5, 1.0), ("B4", 6, 1.0), ("G#4", 7, 1.0)]
    for n, start, length in melody:
        mix(song, tone(note(n), length * bar * 0.9, r, ((1, 1.0), (2, 0.2), (3, 0.1)), attack=0.08,
                       decay=length * bar * 0.6, vibrato=0.005),
            at=int(start * bar * r), gain=0.22, wrap=True)
    return normalise(song, 0.7)


def music_battle():
    r = MUSIC_RATE
    rng = random.Random(5)
    beat = 60 / 140
    bars = 7  # 7 bars of 4/4 at 140 bpm = 12 s
    song = silence(beat * 4 * bars, r)
    kick = tone(120, 0.25, r, attack=0.001, decay=0.06, sweep_to=45)
    snare = lowpass(noise(0.2, r, rng, decay=0.05), 5000, r)
    mix(snare, tone(190, 0.12, r, attack=0.001, decay=0.03), gain=0.5)
    hat = highpass(noise(0.04, r, rng, decay=0.01), 6000, r)
    roots = ["D2", "D2", "Bb1", "C2", "D2", "F2", "A1"]
    for b in range(bars):
        base = b * 4 * beat
        for k in range(4):
            t = base + k * beat
            mix(song, kick if k % 2 == 0 else snare, at=int(t * r), gain=0.7 if k % 2 == 0 else 0.5,
                wrap=True)
            mix(song, hat, at=int((t + beat / 2) * r), gain=0.25, wrap=True)
        f = note(roots[b])
        for k in range(8):  # driving eighth-note bass
            mult = 2 if k in (3, 7) else 1
            mix(song, lowpass(tone(f * mult, beat * 0.45, r, SQUAREISH, attack=0.004, decay=0.12),
                              900, r), at=int((base + k * beat / 2) * r), gain=0.35, wrap=True)
        for k, n in enumerate(("D4", "F4", "A4", "F4") if b % 2 == 0 else ("C4", "E4", "G4", "E4")):
            mix(song, pluck(note(n), beat * 1.2, r, rng, damping=0.99, bright=0.8),
                at=int((base + k * beat) * r), gain=0.22, wrap=True)
    return normalise(song, 0.7)


EFFECTS = [  # (name, maker, purpose)
    ("hit", fx_hit, "ordinary attack hit (battle sound 1)"),
    ("crit", fx_crit, "heavy or critical hit (battle sound 2)"),
    ("fire", fx_fire, "fire skill (battle sound 3)"),
    ("frost", fx_frost, "cold skill (battle sound 4)"),
    ("lightning", fx_lightning, "lightning skill (battle sound 5)"),
    ("poison", fx_poison, "poison skill (battle sound 6)"),
    ("heal", fx_heal, "healing (battle sound 7)"),
    ("click", fx_click, "button click (battle sound 8, and every tap)"),
    ("buff", fx_buff, "buff or aura (battle sound 9)"),
    ("levelup", fx_levelup, "level up, reward"),
    ("coin", fx_coin, "gold gained, purchase"),
    ("error", fx_error, "refused action"),
]
MUSIC = [
    ("bgm_home", music_home, "home screen loop, 16 s"),
    ("bgm_battle", music_battle, "battle loop, 12 s"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    tmp = out + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    rows = []
    for seed, (name, make, purpose) in enumerate(EFFECTS, 1):
        sig = make(random.Random(seed))
        write_wav(os.path.join(tmp, name + ".wav"), sig, FX_RATE)
        rows.append((name, len(sig) / FX_RATE, FX_RATE, purpose))
    for name, make, purpose in MUSIC:
        sig = make()
        write_wav(os.path.join(tmp, name + ".wav"), sig, MUSIC_RATE)
        rows.append((name, len(sig) / MUSIC_RATE, MUSIC_RATE, purpose))
    total = 0
    lines = ["# Sound index", "",
             "Generated by `tools/make_assets.sh`; do not edit by hand. A clip's resource path is",
             "`Sound/<name>`, the file `data/Sound/<name>.wav` (16-bit mono PCM).", "",
             "| clip | seconds | rate | use |", "|---|---|---|---|"]
    for name, secs, rate, purpose in rows:
        size = os.path.getsize(os.path.join(tmp, name + ".wav"))
        total += size
        lines.append(f"| `Sound/{name}` | {secs:.2f} | {rate} | {purpose} |")
    lines += ["", f"Total {total / 1024:.0f} KiB. Battle sounds 1..9 in order: "
              + ", ".join(n for n, *_ in EFFECTS[:9]) + ".", ""]
    with open(os.path.join(tmp, "INDEX.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    shutil.rmtree(out, ignore_errors=True)
    os.rename(tmp, out)
    print(f"sounds: {len(rows)} files, {total / 1024:.0f} KiB")


if __name__ == "__main__":
    main()
