#!/usr/bin/env bash
# The latency of raravoz-index --watch: from a picture's arrival in a watched folder (renamed
# into place whole) to its page on disk listing it, 50 times, each picture its own burst. The
# debounce waits for 300 ms of quiet, so that is the floor; the rest is the update itself.
# Runs a plain folder of 100 pictures, and with -r a tree of 10 folders of 100 pictures where
# the picture arrives in one of them (an update there writes the tree's pages again).
#
# Usage: bench/bench-watch.sh [RARAVOZ_INDEX]   (default: build/cli/raravoz-index)
# Needs python3. Exits 2 when something is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
index=${1:-$root/build/cli/raravoz-index}
command -v python3 >/dev/null || { echo "bench-watch: python3 is not installed" >&2; exit 2; }
[[ -x $index ]] || { echo "bench-watch: $index is not an executable (build it first)" >&2; exit 2; }

python3 - "$index" <<'PY'
import os, signal, statistics, subprocess, sys, tempfile, time

index = sys.argv[1]
GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
       b"\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;")

def run(label, recursive):
    with tempfile.TemporaryDirectory(prefix="raravoz-bench-watch.") as top:
        folders = [top] + ([os.path.join(top, f"f{i}") for i in range(10)] if recursive else [])
        for folder in folders:
            os.makedirs(folder, exist_ok=True)
            for i in range(100):
                with open(os.path.join(folder, f"old{i}.gif"), "wb") as f:
                    f.write(GIF)
        target = folders[-1]
        args = [index, "--watch"] + (["-r"] if recursive else []) + [top]
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        page = os.path.join(target, "raravoz.htm")

        def lists(name):
            try:
                with open(page, "rb") as f:
                    return f'HREF="{name}"'.encode() in f.read()
            except FileNotFoundError:
                return False

        def arrive(name):
            temp = os.path.join(target, "." + name)
            with open(temp, "wb") as f:
                f.write(GIF)
            start = time.monotonic()
            os.rename(temp, os.path.join(target, name))
            return start

        # The watch is up once a picture's arrival is seen.
        while not lists("old0.gif"):
            time.sleep(0.01)
        n = 0
        while True:
            arrive(f"warm{n}.gif")
            deadline = time.monotonic() + 1
            while time.monotonic() < deadline and not lists(f"warm{n}.gif"):
                time.sleep(0.005)
            if lists(f"warm{n}.gif"):
                break
            n += 1
        latencies = []
        for i in range(50):
            time.sleep(0.4)  # quiet, so each picture is a burst of its own
            start = arrive(f"new{i}.gif")
            while not lists(f"new{i}.gif"):
                time.sleep(0.001)
            latencies.append((time.monotonic() - start) * 1000)
        child.send_signal(signal.SIGTERM)
        child.wait()
        print(f"{label}: median {statistics.median(latencies):.0f} ms, worst {max(latencies):.0f} ms "
              f"of 50 (debounce 300 ms of quiet); exit status {child.returncode}")

run("plain folder of 100 pictures", False)
run("-r, tree of 11 folders of 100 pictures", True)
PY
