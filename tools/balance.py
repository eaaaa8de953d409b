#!/usr/bin/env python3
"""Balance check: plays seeded automatic runs in the headless game and prints win rates.

Every run starts from a fresh in-memory save (what the first start creates), opens the chosen
level on the level list, starts it through the home screen as a player would, switches on
automatic play (set to fight the final boss) and waits until the result panel shows. Runs that
pass the game-time cap count as losses and are noted.

    tools/balance.py                      # levels 1-15, seeds 1-50, 普通
    tools/balance.py --levels 1-3 --seeds 1-200 --diff 2 -j 4
    tools/balance.py --csv runs.csv       # also keep one row per run
    tools/balance.py --mode dungeon --levels 1-6 --hero-lv 14   # dungeons, through a local server
    tools/balance.py --hero 1-4 --levels 1-5   # one table per hero class, with its skills cast
    tools/balance.py --hero 1-4 --progress     # tries a player needs per level, the save kept

Dungeon mode starts one local game server (build/bin/gameserver on a free port, a throw-away
certificate and database) for all its runs: each run's fresh save becomes a new guest account,
whose first entries of the day are free, and enters the dungeon through the home screen's
dungeon list after the server's entry check.

With --hero the fresh save has that class unlocked and chosen, with the starting skill its
unlocking gives, and "skillauto" lets automatic play cast every skill the hero holds. --progress
plays as a player who moves on once a level is won a few times: each seed is one player, whose
save (gold, experience, hero level, items) is kept from run to run through levels 1-5; after
every run the player wears the best items of the bag (a simple score; --bare wears nothing) and
spends the stones of the levels gained (one a level) on the hero's stat enhancements, the cheapest
step first (--no-enhance keeps them), and buys levels of the mercenary with the gold, as far as
its page allows (--keep-gold buys none). With --from-normal and --diff 2 or 3 each player first
plays the same levels on the easier difficulties, keeping the save, and only the chosen one is
counted: where a player who kept the save stands on arrival.

Run it after every change to data/Json/Enemy.json, Level.json or the hero's numbers.
"""

import argparse
import concurrent.futures
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIFF_NAMES = {1: "普通", 2: "困难", 3: "噩梦"}

FPS = 60
TURN_FRAMES = 40  # the automatic driver acts once every 2/3 s
POLL_TURNS = 25  # turns asked for per exchange with the game
SERVER_WAIT = 30.0  # real seconds a dungeon run waits for each answer of the local server
PLAYER_SEEDS = 10000  # a progress player's n-th try plays seed player * PLAYER_SEEDS + n


class Game:
    """One headless game process, driven line by line."""

    def __init__(self, binary, seed, data, server=None):
        cmd = [binary, "--headless", "--seed", str(seed), "--script", "-"]
        if data:
            cmd[2:2] = ["--data", data]
        if server:
            cmd[2:2] = ["--server", server.url, "--ca", server.ca]
        self.log = tempfile.TemporaryFile(mode="w+", encoding="utf-8")
        self.sent = []  # the whole script, to replay a run that went wrong
        self.proc = subprocess.Popen(
            cmd,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=self.log,
            text=True,
            encoding="utf-8",
            bufsize=1,
        )

    def send(self, *lines):
        self.sent.extend(lines)
        self.proc.stdin.write("".join(line + "\n" for line in lines))
        self.proc.stdin.flush()

    def read(self):
        line = self.proc.stdout.readline()
        if not line:
            rc = self.proc.wait()
            self.log.seek(0)
            tail = [l.strip() for l in self.log.read().splitlines() if l.strip()][-3:]
            raise RuntimeError("the game stopped (exit status %d): %s" % (rc, " | ".join(tail)))
        line = line.rstrip("\n")
        if line.startswith("error: "):
            raise RuntimeError(line)
        return line

    def ask(self, *lines):
        """Sends commands of which only the last prints a line, and returns that line."""
        self.send(*lines)
        return self.read()

    def close(self):
        try:
            self.send("quit")
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        end(self.proc)
        self.log.close()


def end(proc):
    """Waits up to 10 s for a process asked to stop, then kills it."""
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Server:
    """A local game server on a free port, with a throw-away certificate and database."""

    def __init__(self, binary):
        self.dir = tempfile.mkdtemp(prefix="balance-server-")
        self.ca = os.path.join(self.dir, "cert.pem")
        port_file = os.path.join(self.dir, "port")
        self.log = open(os.path.join(self.dir, "server.log"), "w", encoding="utf-8")
        self.proc = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--port-file", port_file,
             "--self-signed", self.dir, "--db", "sqlite:" + os.path.join(self.dir, "game.db"),
             "--fast-hash",
             # every run is a new guest from this machine
             "--limit", "guests-per-address=1000000", "--limit", "guests-per-network=1000000",
             "--limit", "new-save-bytes-per-network=1000000000"],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        port = ""
        while time.monotonic() < deadline and self.proc.poll() is None:
            if os.path.exists(port_file):
                with open(port_file, encoding="utf-8") as f:
                    port = f.read().strip()
                if port:
                    break
            time.sleep(0.05)
        if not port:
            self.stop()
            sys.exit("the local game server did not start (%s)" % binary)
        self.url = "https://127.0.0.1:" + port

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            end(self.proc)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def hero_rows(data):
    """The User table's hero rows, by class id (text)."""
    with open(os.path.join(data or os.path.join(ROOT, "data"), "Json", "User.json"),
              encoding="utf-8") as f:
        return json.load(f)["user"]


def equip_templates(data):
    path = os.path.join(data or os.path.join(ROOT, "data"), "Json", "Equip.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)["1"]


def item_score(item, templates):
    """A simple score: the base value raised by entry "1", plus every other entry's value."""
    extra = item.get("extra", {})
    base = templates.get(str(item.get("id")), {}).get("num", 0) * (1 + extra.get("1", 0) / 100)
    return base + sum(v for k, v in extra.items() if k != "1")


def wear_best(save, templates):
    """Wears, per slot, the best-scoring of the hero's worn item and the bag's; what comes off
    goes into the bag, so nothing is lost."""
    worn, back = save.setdefault("equip", {}), save.setdefault("back", [])
    for item in sorted(back, key=lambda i: -item_score(i, templates)):
        slot = str(templates.get(str(item.get("id")), {}).get("type", 0))
        if slot == "0" or (slot in worn and
                           item_score(worn[slot], templates) >= item_score(item, templates)):
            continue
        back.remove(item)
        if slot in worn:
            back.append(worn[slot])
        worn[slot] = item
    return save


STATS = ("att", "def", "life", "neng")  # the hero page's order, attack first


def enhance(save, stones):
    """Spends `stones` on the chosen hero's stat enhancements: the cheapest step first, attack
    first on ties; a step costs count // 20 + 1 stones, none past count 100. Returns the stones
    left."""
    hero = save["user"][str(save["def_user"])]
    while True:
        steps = [(int(hero.get(s, 0)) // 20 + 1, i) for i, s in enumerate(STATS)
                 if int(hero.get(s, 0)) < 100]
        if not steps or min(steps)[0] > stones:
            return stones
        cost, i = min(steps)
        hero[STATS[i]] = int(hero.get(STATS[i], 0)) + 1
        stones -= cost


def hero_level(save):
    return int(save["user"][str(save["def_user"])].get("lv", 1)) if save else 1
def up_exp(lv):
    """The experience level `lv` asks for: the game's curve (core::Tool::UpExp)."""
    r = 150
    for i in range(1, lv):
        r += r // (4 if i <= 20 else 6 if i <= 30 else 10)
    return r


def level_mercenary(save):
    """Buys levels of the chosen mercenary with gold as its page sells them, while the gold lasts
    and the page allows: the experience still missing times 10, at most five levels above the
    best hero, at most 50."""
    mer = save.get("mer", {}).get(str(save.get("def_mer", 1)))
    if not mer:
        return save
    best = max((int(h.get("lv", 1)) for h in save.get("user", {}).values()), default=1)
    while True:
        lv = int(mer.get("lv", 1))
        price = max((up_exp(lv) - int(mer.get("exp", 0))) * 10, 0)
        if lv >= 50 or lv >= best + 5 or int(save.get("money", 0)) < price:
            return save
        save["money"] = int(save.get("money", 0)) - price
        mer["lv"], mer["exp"] = lv + 1, 0


def pick_hero(save, hero, row):
    """The save after the hero page unlocks `hero` (when the save has no record of it) and makes
    it the chosen one; an unlocked hero starts with the first skill of its tree and its feature."""
    key = str(hero)
    users = save.setdefault("user", {})
    if key not in users:
        first = str(row["skill"]["1"]["1"]["id"])
        users[key] = {"exp": 0, "lv": 1, "sk": {first: 1}, "att": 0, "def": 0, "life": 0,
                      "neng": 0, "fea": [row["feature"]]}
    save["def_user"] = key
    return save


def auto_skills(save):
    """"skillauto" that lets automatic play cast every skill the chosen hero holds: its class
    skills and the run skills of the save."""
    hero = save["user"][str(save["def_user"])]
    return {str(i): 1 for i in list(hero.get("sk", {})) + list(save.get("sk", {}))}


def enter_dungeon(game, level, diff, hero_lv, start=None):
    """Opens dungeon `level` as a player who got that far would, and passes the entry check."""
    # The account check makes the fresh save a guest account; entries need its name. Server
    # replies arrive in real time while the headless frames race ahead, so wait by the clock.
    deadline = time.monotonic() + SERVER_WAIT
    while not game.ask("frames 6", "str username"):
        if time.monotonic() > deadline:
            raise RuntimeError("the account check gave no guest account")
        time.sleep(0.002)
    # The dungeon list opens once level 3 is cleared (lv 4); dungeon k needs lv2 >= k.
    open_list(game, {"lv": 4, "lv2": level, "diff2": diff}, hero_lv, "LvFl/Btns/Image3",
              "Dungeons/Diffs/%d" % diff if diff > 1 else None, "Dungeons/LvNums/%d" % level,
              start)
    # The entry check goes to the server first; a free entry then loads the battle scene.
    deadline = time.monotonic() + SERVER_WAIT
    while game.ask("frames 6", "scene") != "Att":
        if game.ask("shown MansoryPay") == "1":
            raise RuntimeError("the server asked to pay for the entry")
        if time.monotonic() > deadline:
            raise RuntimeError("the battle scene did not load")
        time.sleep(0.002)


def play(binary, data, level, seed, diff, cap_seconds, keep=None, hero_lv=1, server=None,
         start=None):
    """One run; returns a dict with result ('win', 'loss', 'cap', 'error'), kills, turns, and
    the save the run left ('save', once the result panel showed). `start` (optional) picks the
    hero class: {"hero": id, "row": its User table row, "save": a kept save or None}."""
    out = {"hero": start["hero"] if start else "", "level": level, "seed": seed,
           "result": "error", "kills": 0, "turns": 0, "rearms": 0, "seconds": 0.0, "note": ""}
    game = Game(binary, seed, data, server)
    try:
        if game.ask("frames 10", "scene") != "AttHome":
            raise RuntimeError("the home scene did not load")
        if server:
            enter_dungeon(game, level, diff, hero_lv, start)
        else:
            enter_level(game, level, diff, hero_lv, start)
        if game.ask("frames 30", "scene") != "Att":
            raise RuntimeError("the battle scene did not load")
        if game.ask("int isrun") != "1":
            raise RuntimeError("the run did not start")
        game.send("setint automatic 1")
        frames = 0
        cap_frames = int(cap_seconds * FPS)
        ended = False
        while frames < cap_frames and not ended:
            for _ in range(POLL_TURNS):
                game.send("frames %d" % TURN_FRAMES, "int isrun", "int automatic")
            for _ in range(POLL_TURNS):
                isrun, automatic = game.read(), game.read()
                if ended:
                    continue
                frames += TURN_FRAMES
                if isrun == "0":
                    ended = True
                elif automatic != "1":
                    # Automatic play stops itself when no enemy stands for a moment; a player
                    # would switch it on again.
                    out["rearms"] += 1
                    game.send("setint automatic 1")
            if ended:
                break
        out["seconds"] = frames / FPS
        out["turns"] = round(frames * 1.5 / FPS)
        out["kills"] = int(game.ask("int lvnum"))
        if not ended:
            out["result"] = "cap"
            out["note"] = "no result after %d s of game time" % cap_seconds
        else:
            top = game.ask("text GameOver/Top")
            out["result"] = "win" if top == "成功" else "loss"
            out["save"] = json.loads(game.ask("str user_system"))
    except (RuntimeError, ValueError, BrokenPipeError, OSError) as err:
        out["note"] = str(err)
    finally:
        game.close()
    if keep and out["result"] in ("error", "cap"):
        os.makedirs(keep, exist_ok=True)
        name = os.path.join(keep, "%s%d-seed%d.txt" % ("dungeon" if server else "level", level,
                                                      seed))
        with open(name, "w", encoding="utf-8") as f:
            f.write("\n".join(game.sent + ["quit"]) + "\n")
        out["note"] += " (script: %s)" % name
    return out


def enter_level(game, level, diff, hero_lv, start=None):
    """Opens ordinary level `level` on the level list and starts it through the home screen."""
    # Open the level on the list as the progress of a player who got that far would.
    open_list(game, {"lv": level, "diff": diff}, hero_lv, "LvFl/Btns/Image1",
              "Lv/Diffs/%d" % diff if diff > 1 else None, "Lv/Bg/LvNum/%d" % level, start)


def open_list(game, progress, hero_lv, mode_button, diff_button, tile, start=None):
    """Raises the save's progress fields to `progress` and the hero and mercenary to `hero_lv`
    (as earlier runs would have, nothing else), then taps through the home screen: the mode,
    the difficulty (if any) and the tile. Automatic play is set to fight the final boss. With
    `start` the save is the kept one (or the fresh one) with that hero chosen, and automatic
    play may cast all of the hero's skills."""
    save = json.loads(game.ask("str user_system"))
    if start:
        save = pick_hero(start["save"] or save, start["hero"], start["row"])
        game.send("setstr skillauto " + json.dumps(auto_skills(save), separators=(",", ":")))
    for key, value in progress.items():
        save[key] = max(int(save.get(key, 1)), value)
    for unit in list(save.get("user", {}).values()) + list(save.get("mer", {}).values()):
        unit["lv"] = max(int(unit.get("lv", 1)), hero_lv)
    game.send("setstr user_system " + json.dumps(save, ensure_ascii=False,
                                                  separators=(",", ":")),
              "setint automatic2 0",
              "tap Home/Start", "frames 5",
              "tap %s" % mode_button, "frames 5")
    if diff_button:
        game.send("tap %s" % diff_button, "frames 5")
    game.send("tap %s" % tile)


def parse_range(text):
    values = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-", 1)
            values.extend(range(int(a), int(b) + 1))
        elif part:
            values.append(int(part))
    return values


def table(results, levels, seeds, diff, title="Level"):
    lines = [
        "| " + title + " | Wins / %d | Win rate | Mean kills | Mean turns | Turns (wins) | Notes |"
        % len(seeds),
        "|---:|---:|---:|---:|---:|---:|---|",
    ]
    for level in levels:
        runs = [r for r in results if r["level"] == level]
        wins = [r for r in runs if r["result"] == "win"]
        notes = []
        caps = sum(r["result"] == "cap" for r in runs)
        errors = sum(r["result"] == "error" for r in runs)
        rearms = sum(r["rearms"] for r in runs)
        if caps:
            notes.append("%d hit the time cap" % caps)
        if errors:
            notes.append("%d failed to run" % errors)
        if rearms:
            notes.append("automatic play re-armed %d×" % rearms)
        mean = lambda rs, k: sum(r[k] for r in rs) / len(rs) if rs else 0.0
        lines.append("| %d %s | %d | %.0f %% | %.1f | %.0f | %s | %s |" % (
            level, DIFF_NAMES.get(diff, str(diff)), len(wins),
            100.0 * len(wins) / len(runs) if runs else 0.0,
            mean(runs, "kills"), mean(runs, "turns"),
            "%.0f" % mean(wins, "turns") if wins else "–", "; ".join(notes)))
    return "\n".join(lines)


def strength_line(results, heroes, rows):
    """Wins over levels 1-5 per class, and the ratio of the strongest class to the weakest."""
    wins = {h: sum(r["result"] == "win" and r["hero"] == h and 1 <= r["level"] <= 5
                   for r in results) for h in heroes}
    low, high = min(wins.values()), max(wins.values())
    ratio = "%.2f" % (high / low) if low else ("1.00" if not high else "∞")
    return "Strength (wins over levels 1-5): %s; strongest / weakest = %s" % (
        ", ".join("%s %d" % (rows[str(h)]["name"], wins[h]) for h in heroes), ratio)


def progress(args, hero, row, player, levels):
    """One player of class `hero`: plays each level until it is won `args.wins` times (or
    `args.tries` tries), keeping the save the game leaves after every run. Returns, per level,
    (tries, wins, errors)."""
    save, seed, out, stones = None, player * PLAYER_SEEDS, {}, 0
    # --from-normal: the easier difficulties' runs of the same levels come first, uncounted.
    first = 1 if args.from_normal else args.diff
    for diff, level in [(d, lv) for d in range(first, args.diff + 1) for lv in levels]:
        if diff == args.diff and level == levels[0]:
            out["arrival"] = hero_level(save)
        tries = wins = errors = 0
        while wins < args.wins and tries < args.tries:
            tries += 1
            seed += 1
            before = hero_level(save)
            r = play(args.game, args.data, level, seed, diff, args.cap, args.keep,
                     args.hero_lv, None, {"hero": hero, "row": row, "save": save})
            save = r.pop("save", save)
            if save and not args.bare:
                save = wear_best(save, args.templates)
            if save and not args.keep_gold:
                save = level_mercenary(save)
            if save and not args.no_enhance:
                # The server credits one stone per level the hero gained.
                stones = enhance(save, stones + max(hero_level(save) - before, 0))
            wins += r["result"] == "win"
            errors += r["result"] == "error"
        out[level] = (tries, wins, errors)
    return out


def progress_table(players, heroes, rows, levels, args):
    """Tries per level and class: mean (median, most), and how many players moved on."""
    lines = ["| Level | " + " | ".join(rows[str(h)]["name"] for h in heroes) + " |",
             "|---:|" + "---:|" * len(heroes)]
    for level in levels:
        cells = []
        for h in heroes:
            got = [p[level] for (ph, _), p in players.items() if ph == h]
            tries = sorted(t for t, _, _ in got)
            moved = sum(w >= args.wins for _, w, _ in got)
            errors = sum(e for _, _, e in got)
            cells.append("%.1f (%d, %d) · %d/%d%s" % (
                sum(tries) / len(tries), tries[len(tries) // 2], tries[-1], moved, len(got),
                " · %d failed to run" % errors if errors else ""))
        lines.append("| %d %s | %s |" % (level, DIFF_NAMES.get(args.diff, str(args.diff)),
                                         " | ".join(cells)))
    arrival = []
    for h in heroes:
        lvs = sorted(p["arrival"] for (ph, _), p in players.items() if ph == h)
        arrival.append("%s %.1f (%d-%d)" % (rows[str(h)]["name"], sum(lvs) / len(lvs), lvs[0],
                                             lvs[-1]))
    lines += ["", "Hero level at the first level counted: mean (least-most): " +
              ", ".join(arrival)]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "bin", "game"),
                    help="game binary (default: build/bin/game of this checkout)")
    ap.add_argument("--data", help="data folder passed to the game")
    ap.add_argument("--mode", default="level", choices=("level", "dungeon"),
                    help="level: ordinary levels (default); dungeon: dungeons, through a local"
                         " game server")
    ap.add_argument("--levels", help="ordinary levels or dungeons, e.g. 1-15 or 1,3,5"
                                     " (default 1-15, dungeons 1-6)")
    ap.add_argument("--seeds", default="1-50", help="seeds, e.g. 1-50")
    ap.add_argument("--diff", type=int, default=1, choices=(1, 2, 3),
                    help="difficulty: 1 普通, 2 困难, 3 噩梦")
    ap.add_argument("--cap", type=float,
                    help="game seconds after which a run counts as a loss (default 1800,"
                         " dungeons 7200)")
    ap.add_argument("--hero-lv", type=int, default=1,
                    help="level of the fresh save's hero and mercenary (default 1)")
    ap.add_argument("--server", default=os.path.join(ROOT, "build", "bin", "gameserver"),
                    help="game server binary for dungeon mode (default: build/bin/gameserver)")
    ap.add_argument("--hero", help="hero classes, e.g. 1-4: one table per class, the fresh save"
                                   " with that class chosen and all its skills cast")
    ap.add_argument("--progress", action="store_true",
                    help="each seed is one player who keeps the save and plays each level until"
                         " it is won --wins times (or --tries tries), then the next (default"
                         " levels 1-5); prints tries per level")
    ap.add_argument("--bare", action="store_true",
                    help="progress players wear nothing (by default they wear the best items of"
                         " their bag after every run)")
    ap.add_argument("--keep-gold", action="store_true",
                    help="progress players keep their gold (by default they buy levels of their"
                         " mercenary with it after every run, as its page allows)")
    ap.add_argument("--no-enhance", action="store_true",
                    help="progress players keep their stones (by default they spend them on the"
                         " hero's stat enhancements between runs)")
    ap.add_argument("--from-normal", action="store_true",
                    help="with --progress and --diff 2 or 3: each player first plays the same"
                         " levels on the easier difficulties, keeping the save (not counted)")
    ap.add_argument("--wins", type=int, default=3, help="wins before a progress player moves on")
    ap.add_argument("--tries", type=int, default=30,
                    help="tries after which a progress player moves on anyway")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--csv", help="also write one row per run to this file")
    ap.add_argument("--keep", metavar="DIR",
                    help="write the script of every failed or capped run to DIR, for replay with"
                         " game --headless --seed N --script FILE (a dungeon run also needs"
                         " --server URL --ca FILE of a running game server)")
    args = ap.parse_args()

    if not os.access(args.game, os.X_OK):
        sys.exit("no game binary at %s (build it or pass --game)" % args.game)
    dungeon = args.mode == "dungeon"
    if dungeon and args.progress:
        sys.exit("--progress plays ordinary levels only")
    if args.levels is None:
        args.levels = "1-6" if dungeon else "1-5" if args.progress else "1-15"
    if args.cap is None:
        # A dungeon is 150-300 kills with mid-bosses on the way.
        args.cap = 7200.0 if dungeon else 1800.0
    server = None
    if dungeon:
        if not os.access(args.server, os.X_OK):
            sys.exit("no game server binary at %s (build it or pass --server)" % args.server)
        server = Server(args.server)
    levels, seeds = parse_range(args.levels), parse_range(args.seeds)
    rows = hero_rows(args.data)
    args.templates = equip_templates(args.data)
    heroes = parse_range(args.hero) if args.hero else [None]
    if args.progress and heroes == [None]:
        heroes = [1]
    for h in heroes:
        if h is not None and str(h) not in rows:
            sys.exit("no hero class %d in the User table" % h)
    started = time.monotonic()
    if args.progress:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            players = dict(zip([(h, p) for h in heroes for p in seeds], pool.map(
                lambda job: progress(args, job[0], rows[str(job[0])], job[1], levels),
                [(h, p) for h in heroes for p in seeds])))
        print("Tries per level until %d wins (at most %d): mean (median, most) · players who"
              " moved on, %d players per class" % (args.wins, args.tries, len(seeds)))
        print()
        print(progress_table(players, heroes, rows, levels, args))
        print()
        print("%.1f s" % (time.monotonic() - started))
        return
    jobs = [(h, level, seed) for h in heroes for level in levels for seed in seeds]
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(
                lambda job: play(args.game, args.data, job[1], job[2], args.diff, args.cap,
                                 args.keep, args.hero_lv, server,
                                 {"hero": job[0], "row": rows[str(job[0])], "save": None}
                                 if job[0] else None), jobs))
    finally:
        if server:
            server.stop()
    elapsed = time.monotonic() - started
    for r in results:
        r.pop("save", None)

    for h in heroes:
        if h is not None:
            print("### %s (hero %d)" % (rows[str(h)]["name"], h))
            print()
        print(table([r for r in results if r["hero"] == (h or "")], levels, seeds, args.diff,
                    "Dungeon" if dungeon else "Level"))
        print()
    if heroes != [None]:
        print(strength_line(results, heroes, rows))
        print()
    print("%d runs, %d parallel, %.1f s" % (len(results), args.jobs, elapsed))
    for r in results:
        if r["result"] in ("error", "cap"):
            print("%s%s %d seed %d: %s %s" % ("hero %s " % r["hero"] if r["hero"] else "",
                                              args.mode, r["level"], r["seed"], r["result"],
                                              r["note"]), file=sys.stderr)
    if args.csv:
        with open(args.csv, "w", newline="", encoding="utf-8") as f:
            w = csv.DictWriter(f, fieldnames=list(results[0].keys()) if results else ["level"])
            w.writeheader()
            w.writerows(results)
    if any(r["result"] == "error" for r in results):
        sys.exit(1)


if __name__ == "__main__":
    main()
