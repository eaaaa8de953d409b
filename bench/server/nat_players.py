#!/usr/bin/env python3
"""nat_players: N players behind one loopback address, each making a guest, registering and
signing in after one typo, as on a busy server: a 503 is asked again after a pause, as the game
does. Loopback targets only. Prints how many got through each step and when the last was done.

usage: nat_players.py PORT CA N [SOURCE] [PREFIX]
"""
import http.client
import ssl
import sys
import threading
import time
import urllib.parse

port, ca, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
source = sys.argv[4] if len(sys.argv) > 4 else "127.0.9.1"
prefix = sys.argv[5] if len(sys.argv) > 5 else "natpupil"
if not source.startswith("127."):
    sys.exit("nat_players: loopback sources only")
SAVE = '{"user":{"1":{"exp":0,"lv":1,"sk":{"1":1}}},"vip":0,"lv":1}'
context = ssl.create_default_context(cafile=ca)
context.check_hostname = False
lock = threading.Lock()
done = {"guest": 0, "register": 0, "login": 0, "busy": 0, "refused": 0}
last = [0.0]
start = time.monotonic()


def post(conn, endpoint, fields):
    """The answer's body; a 503 is asked again after a pause that grows, up to a minute."""
    body = urllib.parse.urlencode(fields)
    pause = 1.0
    while time.monotonic() - start < 120:
        try:
            conn.request("POST", "/api/index/" + endpoint, body,
                         {"Content-Type": "application/x-www-form-urlencoded"})
            reply = conn.getresponse()
            text = reply.read().decode()
        except (OSError, http.client.HTTPException):
            conn.close()
            time.sleep(pause)
            continue
        if reply.status != 503:
            return text
        with lock:
            done["busy"] += 1
        time.sleep(pause)
        pause = min(pause * 2, 60)
    return ""


def player(i):
    conn = http.client.HTTPSConnection("127.0.0.1", port, context=context,
                                       source_address=(source, 0), timeout=30)
    name = f"{prefix}{i:05d}"
    steps = [
        ("guest", "savemembercode", {"username": "", "usersave": SAVE, "masonry": "0"}, "2_"),
        ("register", "formalzc", {"username": name, "password": "secret-pw", "usersave": SAVE},
         "1|"),
        (None, "formallogin", {"username": name, "password": "typo-pw"}, "1"),
        ("login", "formallogin", {"username": name, "password": "secret-pw"}, "2|"),
    ]
    for key, endpoint, fields, want in steps:
        got = post(conn, endpoint, fields).startswith(want)
        with lock:
            if key and got:
                done[key] += 1
            if not got:
                done["refused"] += 1
    with lock:
        last[0] = time.monotonic() - start
    conn.close()


threads = [threading.Thread(target=player, args=(i,)) for i in range(count)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(f"nat_players: {count} players behind {source}: guests {done['guest']}, registered "
      f"{done['register']}, signed in {done['login']}, refused {done['refused']}, "
      f"503 answers retried {done['busy']}, last done after {last[0]:.1f} s")
