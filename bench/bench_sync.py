"""Rounds of the sync benchmark, driven by bench_sync: two machines through real Syncthings (the harness of the
desktop tests), machine a types a new first line into a note, and the time runs from its last key until machine
b's window of that note shows the line as its title. Each round starts with both machines at rest. Prints one line
"round <seconds>" per round; the warm-up round comes first and is marked "warm-up <seconds>"."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))

from desktop import wait_until  # noqa: E402
from syncthing import Pair, title_of  # noqa: E402


def settle(pair, quiet=2.0, timeout=30):
    """Both Syncthings idle, both files the same bytes and unchanged for `quiet` seconds. Two copies that keep
    rewriting each other never get there: the round then starts anyway, and standard error says so."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if pair.settled():
            stamps = (pair.a.stamp(), pair.b.stamp())
            until = time.monotonic() + quiet
            while time.monotonic() < until and pair.settled() and stamps == (pair.a.stamp(), pair.b.stamp()):
                time.sleep(0.1)
            if time.monotonic() >= until:
                return
        time.sleep(0.1)
    print(f"the two machines did not come to rest within {timeout} s:\n{pair.describe()}", file=sys.stderr,
          flush=True)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    pair = Pair()
    try:
        pair.a.write_data({"notes": {"r": {
            "title": "start", "text": "start", "color": "노랑", "font_size": 13, "always_on_top": False,
            "geometry": "260x200+300+200", "updated": "2026-01-01T00:00:00"}}, "trash": {}})
        pair.start_syncthing()
        for machine in pair.machines:
            machine.start_tolvik()
            settle(pair)
        desk_a, desk_b = pair.a.desk, pair.b.desk
        window = desk_a.wait_window("start", timeout=30)
        desk_b.wait_window("start", timeout=30)
        desk_a.activate(window)
        wait_until(lambda: desk_a.active_window() == window, timeout=10, message="the note focused on a")
        for i in range(rounds + 1):
            text = f"round {i} done"
            desk_a.key("ctrl+a")
            desk_a.xdotool("type", "--delay", 30, text[:-1])
            started = time.monotonic()
            desk_a.key(text[-1])
            pattern = "^" + title_of(text) + "$"
            deadline = started + 60
            while True:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=desk_b.env,
                                       capture_output=True, text=True).stdout.strip()
                if found:
                    break
                if time.monotonic() > deadline:
                    raise AssertionError(f"{text!r} never showed on b:\n" + pair.describe())
                time.sleep(0.02)
            seconds = time.monotonic() - started
            print(f"{'warm-up' if i == 0 else 'round'} {seconds:.3f}", flush=True)
            settle(pair)
    finally:
        pair.close()


if __name__ == "__main__":
    main()
