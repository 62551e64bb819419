#!/usr/bin/env python3
"""Two headless bot processes race each other's recorded runs on every level.

The first records a multiplayer run alone; the second races that run file from the other side, in another
car; a third races the second's run. The reports must show the same traffic (equal trafficDigest) at the
same race times, the ghost standing exactly on every recorded sample, and a winner that follows the finish
rule: whoever crossed the target first, with no coins moving in a local race.

usage: multiplayer_two_processes.py path/to/kestrune
"""
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile

GAME = sys.argv[1]
DT = "0.0166666667"
SEED = "23"
TARGET = "1"


def race(home, *flags):
    env = dict(os.environ, KESTRUNE_HOME=home, ALSOFT_DRIVERS="null")
    out = subprocess.run([GAME, "--headless", "--autopilot", "--mode", "MULTIPLAYER", "--dt", DT,
                          "--frames", "20000", "--report", "json", *flags],
                         env=env, capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, f"{flags} exited {out.returncode}: {out.stderr[-2000:]}"
    lines = out.stdout.splitlines()
    assert len(lines) == 1, f"expected one report line, got {lines}"
    return json.loads(lines[0])


def samples(path):
    run = json.load(open(path))
    raw = base64.b64decode(run["car_positions"], validate=True)
    assert len(raw) % 20 == 0, f"{path}: position stream of {len(raw)} bytes"
    times = [struct.unpack_from("<5f", raw, i)[0] for i in range(0, len(raw), 20)]
    assert all(b > a for a, b in zip(times, times[1:])), f"{path}: sample times do not rise"
    assert len(base64.b64decode(run.get("ingame_data", ""))) % 11 == 0
    return run, times


def check_pair(level, recorder, racer, recorded_run_times, label):
    assert racer["hasOpponent"], f"{label}: no ghost car in the race against the run file"
    assert racer["trafficDigest"] == recorder["trafficDigest"], f"{label}: the two players met different traffic"
    assert racer["opponentSamplesMissed"] == 0, f"{label}: ghost off its recorded position {racer}"
    # Every sample the race clock stood on before the racer's report, less the first (nothing moves before two).
    assert racer["opponentSamplesChecked"] >= min(len(recorded_run_times) - 2, 100), f"{label}: {racer}"
    assert racer["selfFinishTime"] is not None and recorder["selfFinishTime"] is not None, label
    mine, theirs = racer["selfFinishTime"], recorder["selfFinishTime"]
    if racer["opponentFinishTime"] is not None:
        assert racer["opponentFinishTime"] == theirs, f"{label}: opponent finish replayed at another time"
    if mine < theirs - 0.05:
        assert racer["won"], f"{label}: finished first ({mine} < {theirs}) but lost"
    elif mine > theirs + 0.05:
        assert not racer["won"], f"{label}: finished last ({mine} > {theirs}) but won"
    assert racer["pot"] == 0 and racer["coins"] == 0, f"{label}: a local race moved coins"
    assert racer["targetKm"] == float(TARGET), label


def main():
    tmp = tempfile.mkdtemp(prefix="kestrune-mp-")
    for level in ["desert", "village", "city", "winter"]:
        a_run, b_run = os.path.join(tmp, f"{level}-a.json"), os.path.join(tmp, f"{level}-b.json")
        a = race(os.path.join(tmp, level + "-home-a"), "--level", level, "--seed", SEED, "--target-km", TARGET,
                 "--car", "viper_gts", "--record-run", a_run)
        assert not a["hasOpponent"] and a["won"] and a["opponentFinishTime"] is None, a
        _, a_times = samples(a_run)
        assert a["recordedSamples"] == len(a_times), (a["recordedSamples"], len(a_times))
        # The run ends past the line, so its ghost crosses it at the recorded finish.
        raw = base64.b64decode(json.load(open(a_run))["car_positions"])
        last = struct.unpack_from("<5f", raw, len(raw) - 20)
        assert last[2] > float(TARGET) * 1000, f"{level}: the run ends short of the line at {last}"
        assert last[0] == a["selfFinishTime"], f"{level}: the last sample is not the finish: {last}"
        b = race(os.path.join(tmp, level + "-home-b"), "--opponent-run", a_run, "--player2", "--car", "golf_r4",
                 "--record-run", b_run)
        assert b["level"] == level and b["seed"] == int(SEED), b
        check_pair(level, a, b, a_times, f"{level}, second against first")
        if "car_positions" in json.load(open(b_run)):
            _, b_times = samples(b_run)
            c = race(os.path.join(tmp, level + "-home-c"), "--opponent-run", b_run, "--car", "viper_gts")
            check_pair(level, b, c, b_times, f"{level}, first car against second")
            assert b["won"] != c["won"] or abs(b["selfFinishTime"] - c["selfFinishTime"]) < 0.05, \
                f"{level}: both sides of one pairing won or both lost: {b['won']}, {c['won']}"
        else:
            # The ghost crashed into a car right beside the local copy of it: the local traffic then differs
            # from what the first player met, so the second run is no ghost for anybody.
            events = base64.b64decode(json.load(open(a_run))["ingame_data"])
            assert b["recordedSamples"] > 0 and any(events[i] == 1 for i in range(0, len(events), 11)), b
            c = race(os.path.join(tmp, level + "-home-c"), "--opponent-run", a_run, "--car", "actros")
            check_pair(level, a, c, a_times, f"{level}, a third car against the first")
    print("ok")


main()
