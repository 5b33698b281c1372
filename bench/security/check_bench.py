#!/usr/bin/env python3
"""Fenk's antivirus check against clamdscan on the same files, in the same run.

Makes (once) a set of 1,000 files of mixed sizes from a seed, starts a ClamAV daemon
of its own (a one-line signature database, limits above the check's, no network),
and in every round checks the whole set with:

- Fenk: the headless host (release build) started as a process of its own, asked
  check_selection_with_antivirus for the set's folder, and ended;
- clamdscan --stream (and --fdpass) against the same daemon.

Each tool is timed as a whole process, from its start to its end, with the page
cache warm. Prints files/s and MiB/s of the median round of each.
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def make_set(root, seed, count):
    """1,000 files: most small (1-64 KiB), some medium (64 KiB-1 MiB), a few large
    (1-16 MiB), spread over 20 folders. Bytes from a random pool, so the daemon
    cannot skip them."""
    # Beside the set, not in it: the check would count it as a file.
    marker = root + ".complete"
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(seed)
    pool = rng.randbytes(20 * MIB)
    for i in range(count):
        roll = rng.random()
        if roll < 0.70:
            size = rng.randint(1 << 10, 64 << 10)
        elif roll < 0.95:
            size = rng.randint(64 << 10, MIB)
        else:
            size = rng.randint(MIB, 16 * MIB)
        folder = os.path.join(root, f"d{i % 20:02}")
        os.makedirs(folder, exist_ok=True)
        offset = rng.randint(0, len(pool) - size)
        with open(os.path.join(folder, f"f{i:04}.bin"), "wb") as out:
            out.write(pool[offset:offset + size])
    open(marker, "w").close()


def set_stats(root):
    files, total = 0, 0
    for folder, _, names in os.walk(root):
        for name in names:
            files += 1
            total += os.path.getsize(os.path.join(folder, name))
    return files, total


def start_daemon(folder):
    os.makedirs(os.path.join(folder, "db"), exist_ok=True)
    signature = b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE".hex()
    with open(os.path.join(folder, "db", "fenk.ndb"), "w") as db:
        db.write(f"Fenk.Test.Eicar:0:*:{signature}\n")
    sock = os.path.join(folder, "clamd.sock")
    settings = os.path.join(folder, "clamd.conf")
    with open(settings, "w") as conf:
        conf.write(f"LocalSocket {sock}\nDatabaseDirectory {folder}/db\nTemporaryDirectory {folder}\n"
                   f"LogFile {folder}/clamd.log\nForeground yes\nStreamMaxLength 80M\nMaxFileSize 80M\n"
                   "MaxScanSize 200M\nSelfCheck 0\n")
    daemon = subprocess.Popen(["clamd", "-c", settings], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(sock)
                s.sendall(b"zPING\0")
                if s.recv(16).startswith(b"PONG"):
                    return daemon, settings
        except OSError:
            time.sleep(0.02)
    daemon.kill()
    sys.exit("clamd did not start")


def run_fenk(host, data_dir, settings, folder):
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    began = time.monotonic()
    process = subprocess.Popen([host, "--data-dir", data_dir, "--antivirus-settings", settings],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    request = {"id": 1, "invoke": "check_selection_with_antivirus", "args": {"paths": [folder]}}
    process.stdin.write((json.dumps(request) + "\n").encode())
    process.stdin.close()
    answer = None
    for line in process.stdout:
        message = json.loads(line)
        if message.get("id") == 1:
            answer = message
    process.wait()
    elapsed = time.monotonic() - began
    if answer is None or "ok" not in answer:
        sys.exit(f"Fenk did not check: {answer} {process.stderr.read().decode(errors='replace')}")
    return elapsed, answer["ok"]


def run_clamdscan(settings, folder, mode):
    began = time.monotonic()
    done = subprocess.run(["clamdscan", "-c", settings, mode, "--no-summary", "--quiet", folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - began
    if done.returncode not in (0, 1):
        sys.exit(f"clamdscan {mode} failed: {done.stderr.decode(errors='replace')}")
    return elapsed


def warm(root):
    for folder, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                while f.read(MIB):
                    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=17)
    args = parser.parse_args()

    data = os.path.join(args.work, "files")
    make_set(data, args.seed, 1000)
    files, total = set_stats(data)
    warm(data)
    daemon_folder = tempfile.mkdtemp(prefix="fenk-bench-clamd-")
    daemon, settings = start_daemon(daemon_folder)
    try:
        times = {"fenk": [], "clamdscan --stream": [], "clamdscan --fdpass": []}
        answer = None
        # One unmeasured round each, so the daemon has seen every file once.
        run_fenk(args.host, os.path.join(args.work, "data"), settings, data)
        run_clamdscan(settings, data, "--stream")
        for round_number in range(args.rounds):
            order = list(times) if round_number % 2 == 0 else list(reversed(times))
            for tool in order:
                if tool == "fenk":
                    elapsed, answer = run_fenk(args.host, os.path.join(args.work, "data"), settings, data)
                else:
                    elapsed = run_clamdscan(settings, data, tool.split()[1])
                times[tool].append(elapsed)
        print(f"set: {files} files, {total / MIB:.1f} MiB; {args.rounds} rounds, median whole-process time")
        if answer["checked"] != files:
            print(f"warning: Fenk checked {answer['checked']} of {files} files: {answer['reason']}")
        for tool, runs in times.items():
            median = statistics.median(runs)
            print(f"{tool:20} {median:7.3f} s  {files / median:8.1f} files/s  {total / MIB / median:8.1f} MiB/s"
                  f"  (runs: {', '.join(f'{r:.3f}' for r in runs)})")
        ratio = statistics.median(times["clamdscan --stream"]) / statistics.median(times["fenk"])
        print(f"Fenk against clamdscan --stream: {ratio:.2f} times as fast (aim: at least 1)")
    finally:
        daemon.send_signal(signal.SIGTERM)
        try:
            daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        shutil.rmtree(daemon_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
