#!/usr/bin/env python3
"""Two players on two headless game processes play matches against one kestrune-server.

Player A comes first to a fresh server and races the bot's bootstrap run; player B, on another profile, is
then paired with A's run and must meet its traffic and ghost exactly, then asks for a rematch at the finish,
which is against A's run again. Every game's result is recorded once on the server, the coins of
each side move by the bet and the pot exactly once, and a forged upload is refused with its reason in the
server's log. Then the failures a player can meet: an unknown room, no server, and a server that does not
take the upload (the run stays queued in the profile and goes out with the next match).

usage: multiplayer_match_on_server.py path/to/kestrune path/to/kestrune-server path/to/assets
"""
import base64
import http.client
import http.server
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import urllib.parse

GAME, SERVER, ASSETS = sys.argv[1], sys.argv[2], sys.argv[3]
ROOM = "3"  # desert, 3 km, a bet of 2,500
BET = 2500
TMP = tempfile.mkdtemp(prefix="kestrune-match-")


def start_server():
    log = open(os.path.join(TMP, "server.log"), "w")
    proc = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--db", "sqlite:" + os.path.join(TMP, "server.db"),
                             "--settings", os.path.join(ASSETS, "server_settings.json"),
                             "--catalogue", os.path.join(ASSETS, "catalogue.json"),
                             "--bootstrap-dir", os.path.join(ASSETS, "bootstrap_runs")],
                            stdout=subprocess.PIPE, stderr=log, text=True)
    for line in proc.stdout:
        if "listening on " in line:
            return proc, line.split("listening on ")[1].strip()
    raise AssertionError("kestrune-server did not start: " + open(log.name).read()[-2000:])


def match(home, url, *flags, expect=0):
    env = dict(os.environ, KESTRUNE_HOME=os.path.join(TMP, home), ALSOFT_DRIVERS="null")
    out = subprocess.run([GAME, "--headless", "--autopilot", "--mode", "MULTIPLAYER", "--room", ROOM, "--server", url,
                          "--report", "json", *flags], env=env, capture_output=True, text=True, timeout=120)
    assert out.returncode == expect, f"{home} {flags}: exit {out.returncode}, wanted {expect}: {out.stderr[-3000:]}"
    lines = out.stdout.splitlines()
    assert len(lines) <= 1, f"{home}: more than one report line: {lines}"
    return (json.loads(lines[0]) if lines else None), out.stderr


def check_settled(r, label):
    """The bet was taken and the pot paid at most once, on the client's own verdict."""
    assert r["betTaken"], f"{label}: no bet taken: {r}"
    assert r["potPaid"] == r["won"], f"{label}: pot paid {r['potPaid']} for won {r['won']}"
    assert r["coinsMoved"] == (BET if r["won"] else -BET), f"{label}: coins moved {r['coinsMoved']}: {r}"
    assert r["uploaded"] and r["pendingUploads"] == 0, f"{label}: the run was not taken: {r}"
    # A run whose recording stopped (the opponent's replayed crash touched this player's traffic) reaches
    # the server without its samples: there is nothing to check, so the server counts it lost.
    assert r["serverWon"] == (r["won"] and r["runRecorded"]), f"{label}: the server recorded another result: {r}"
    assert r["selfFinishTime"] is not None, f"{label}: {r}"
    assert r["ticketsSpent"] == 0, f"{label}: a match spent tickets: {r}"


def check_raced(racer, run_owner, label):
    """The racer met the run owner's traffic and ghost exactly, and the winner follows the finish times."""
    assert racer["opponentId"] == run_owner["userId"], f"{label}: paired with {racer['opponentId']}"
    assert racer["seed"] == run_owner["seed"], f"{label}: the game's seed is not the served run's"
    assert racer["trafficDigest"] == run_owner["trafficDigest"], f"{label}: the players met different traffic"
    assert racer["opponentSamplesMissed"] == 0 and racer["opponentSamplesChecked"] > 100, f"{label}: {racer}"
    assert racer["opponentFinishTime"] == run_owner["selfFinishTime"], f"{label}: ghost finished at {racer['opponentFinishTime']}, not {run_owner['selfFinishTime']}"
    assert racer["won"] == (racer["selfFinishTime"] < run_owner["selfFinishTime"]), f"{label}: wrong winner"


def post(url, fields):
    parts = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    conn.request("POST", parts.path, urllib.parse.urlencode(fields),
                 {"Content-Type": "application/x-www-form-urlencoded"})
    res = conn.getresponse()
    return res.status, res.read().decode()


def forged_upload_is_refused(url):
    sync = {"user_id": "0", "pass": "", "uuid": "forger-1", "os": "android", "sync_type": "ALL",
            "name": "Forger", "wins": "0", "token": "", "launchcount": "1", "coins": "0", "offer_app_completed": "",
            "tickets": "0", "cars[]": "golf_r4", "minigame_spin_count": "0", "advertising_id": "", "referrer": "",
            "language": "en", "version": "72", "quality": "1"}
    status, body = post(url + "/cmd/sync_v3", sync)
    assert status == 200, body
    me = json.loads(body)
    cred = {"user_id": str(me["userID"]), "pass": me["pass"]}
    car = '{"CarModel":"golf_r4","ColorID":0,"DecalID":0,"TireID":0,"MaxSpeed":150,"Braking":100,' \
          '"Handling":100,"Acceleration":30,"Nitro":2}'
    status, body = post(url + "/cmd/findgame_ios", {**cred, "room_id": ROOM, "car_data": car})
    assert status == 200, body
    game = json.loads(body)
    # Straight to the 3 km line in two seconds: far beyond any car's top speed.
    positions = b"".join(struct.pack("<5f", t * 0.1, 1.75, t * 150.0, 0, 0) for t in range(21))
    form = {**cred, "version": "72", "game_id": str(game["GameID"]), "room_id": ROOM, "seed": str(game["Seed"]),
            "is_P1": "1" if game["IsPlayer1"] else "0", "did_win": "1", "did_finish": "1", "car_data": car,
            "car_positions": base64.b64encode(positions).decode()}
    status, body = post(url + "/cmd/savegame2", form)
    assert 400 <= status < 500, f"a forged run was taken: {status} {body}"
    return game["GameID"]


class SaveRefusingProxy(http.server.BaseHTTPRequestHandler):
    """Passes every request on to the server but answers run uploads 503, as a server in trouble would."""
    protocol_version = "HTTP/1.1"
    target = None

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/cmd/savegame2":
            status, reply = 503, b"null"
        else:
            parts = urllib.parse.urlsplit(self.target)
            conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
            conn.request("POST", self.path, body, {"Content-Type": self.headers["Content-Type"]})
            res = conn.getresponse()
            status, reply = res.status, res.read()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    server, url = start_server()
    try:
        a, _ = match("home-a", url)
        assert a["opponentId"] == 0 and a["opponentName"] == "Rookie Bot", f"alone on the server: the bot. {a}"
        check_settled(a, "A against the bot")

        b, _ = match("home-b", url, "--rematch")
        check_raced(b, a, "B against A's run")
        check_settled(b, "B against A's run")
        rematch = b["rematch"]
        assert rematch["opponentId"] == a["userId"], f"the rematch is against the same opponent: {rematch}"
        assert rematch["gameId"] != b["gameId"], "a rematch is a new game"
        check_raced(rematch, a, "B's rematch against A's run")
        check_settled(rematch, "B's rematch")

        forged_game = forged_upload_is_refused(url)

        # The failures a player meets say what happened, each with its own exit status.
        _, err = match("home-b", url, "--room", "99", expect=3)
        assert "no room 99" in err, err
        _, err = match("home-c", "http://127.0.0.1:9", expect=4)
        assert "cannot sync" in err, err

        # An upload the server does not take stays in the profile and goes out with the next match.
        SaveRefusingProxy.target = url
        proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SaveRefusingProxy)
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        kept, err = match("home-c", f"http://127.0.0.1:{proxy.server_address[1]}", expect=4)
        proxy.shutdown()
        assert "stays queued" in err and kept["pendingUploads"] == 1 and not kept["uploaded"], (kept, err)
        assert kept["coinsMoved"] == (BET if kept["won"] else -BET), f"the kept run's game settled wrongly: {kept}"
        later, _ = match("home-c", url)
        # The kept upload goes out first and pays nothing more: only this game's bet and pot move.
        check_settled(later, "C's next match")
    finally:
        server.terminate()
        server.wait(timeout=20)

    db = sqlite3.connect(os.path.join(TMP, "server.db"))
    games = {gid: (player, saved, winner) for gid, player, saved, winner in
             db.execute("SELECT id, player_id, saved, winner_id FROM games")}
    for r in [a, b, rematch, kept, later]:
        player, saved, winner = games[r["gameId"]]
        assert player == r["userId"] and saved == 1, f"game {r['gameId']} not recorded: {games[r['gameId']]}"
        if r is not kept:
            assert (winner == r["userId"]) == r["serverWon"], f"game {r['gameId']}: the server's winner is {winner}"
    assert games[forged_game][1] == 0, "the forged upload decided its game"
    runs = [row[0] for row in db.execute("SELECT game_id FROM runs")]
    assert forged_game not in runs, "the forged run is kept to be served"
    assert len(runs) == len(set(runs)), "a game's run is stored twice"
    log = open(os.path.join(TMP, "server.log")).read()
    assert "run refused" in log, "the server's log gives no reason for the refused run"
    print("two players matched, raced each other's runs and settled every game once")


main()
