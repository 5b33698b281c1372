#!/usr/bin/env python3
"""Fenk's copy against cp and rsync, on data sets generated from a seed.

Fenk copies through the headless host (the program's real start-up, command layer
and copy engine, built with the release flags) by the same copy_files call the
front end makes. Every tool copies the same source into a fresh destination on the
same file system, in rotating order, with the page cache warm; before each run the
whole system is synced, so that no earlier run's dirty pages are counted.

Measured per run: time to return, time to durable (return plus a sync of the
destination's file system), CPU time and peak memory of the process (wait4), the
most open descriptors it held (sampled from /proc), and for Fenk the progress events
and the engine-profile line it wrote. The medians of the rounds are compared.
"""

import argparse
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import threading
import time

MIB = 1024 * 1024


# ---- data sets ----------------------------------------------------------------

def pool(seed, size=64 * MIB):
    rng = random.Random(seed)
    return b"".join(rng.randbytes(4 * MIB) for _ in range(size // (4 * MIB)))


def write_file(path, blob, offset, size):
    with open(path, "wb") as out:
        while size > 0:
            piece = min(size, len(blob) - offset)
            out.write(blob[offset:offset + piece])
            size -= piece
            offset = 0


def make_small(root, seed, files=20000, folders=200):
    rng = random.Random(seed)
    blob = pool(seed)
    per_folder = files // folders
    for folder in range(folders):
        folder_path = os.path.join(root, f"folder{folder:03}")
        os.makedirs(folder_path, exist_ok=True)
        for index in range(per_folder):
            size = rng.randint(512, 64 * 1024)
            write_file(os.path.join(folder_path, f"file{index:03}.bin"), blob, rng.randrange(len(blob) - size), size)


def make_large(root, seed, count=4, size=1024 * MIB):
    rng = random.Random(seed)
    blob = pool(seed)
    os.makedirs(root, exist_ok=True)
    for index in range(count):
        write_file(os.path.join(root, f"large{index}.bin"), blob, rng.randrange(len(blob)), size)


def make_mixed(root, seed):
    rng = random.Random(seed)
    blob = pool(seed)
    layout = [(2000, 512, 64 * 1024), (100, 1 * MIB, 16 * MIB), (2, 256 * MIB, 256 * MIB)]
    number = 0
    for count, low, high in layout:
        for _ in range(count):
            folder = os.path.join(root, f"part{rng.randrange(20):02}", f"sub{rng.randrange(5)}")
            os.makedirs(folder, exist_ok=True)
            size = rng.randint(low, high)
            write_file(os.path.join(folder, f"item{number:05}.bin"), blob, rng.randrange(len(blob)), size)
            number += 1


DATA_SETS = {
    "small": ("20,000 files of 0.5-64 KiB in 200 folders", make_small),
    "large": ("4 files of 1 GiB", make_large),
    "mixed": ("2,000 small, 100 of 1-16 MiB and 2 of 256 MiB, nested", make_mixed),
}


def ensure_data_set(work, name, seed):
    root = os.path.join(work, "data", f"{name}-{seed}")
    done = root + ".done"
    if not os.path.exists(done):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        print(f"  generating {name}: {DATA_SETS[name][0]} (seed {seed})", flush=True)
        DATA_SETS[name][1](root, seed)
        open(done, "w").close()
    files = 0
    total = 0
    for folder, _, names in os.walk(root):
        for entry in names:
            files += 1
            total += os.path.getsize(os.path.join(folder, entry))
    return root, files, total


# ---- running one tool ----------------------------------------------------------

class Sampler(threading.Thread):
    """What a process holds, sampled every 10 ms from /proc: the most descriptors,
    and its peak resident memory (VmHWM, which starts afresh at exec, unlike the
    maximum that wait4 reports: that one keeps the forking parent's size)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.most = 0
        self.peak_kib = 0
        self.running = True

    def run(self):
        while self.running:
            try:
                self.most = max(self.most, len(os.listdir(f"/proc/{self.pid}/fd")))
                with open(f"/proc/{self.pid}/status") as status:
                    for line in status:
                        if line.startswith("VmHWM:"):
                            self.peak_kib = max(self.peak_kib, int(line.split()[1]))
            except (OSError, ValueError):
                pass
            time.sleep(0.01)

    def stop(self):
        self.running = False
        self.join()


class DiskActivity(threading.Thread):
    """The destination disk's own figures over a run, from its counters in /sys
    (/sys/dev/block/MAJ:MIN/stat) sampled every 20 ms: how long it had requests in
    flight, how long after the start it began writing, and how long it then stood idle
    before the run was durable. The large set is bound by the disk, so these say where a
    tool's time to durable went. Every process's I/O to that disk counts."""

    def __init__(self, destination):
        super().__init__(daemon=True)
        device = os.stat(destination).st_dev
        self.counters = f"/sys/dev/block/{os.major(device)}:{os.minor(device)}/stat"
        self.samples = []
        self.running = os.path.exists(self.counters)

    def run(self):
        while self.running:
            with open(self.counters) as counters:
                fields = counters.read().split()
            # sectors written, milliseconds with requests in flight
            self.samples.append((time.monotonic(), int(fields[6]), int(fields[9])))
            time.sleep(0.02)

    def stop(self, began):
        self.running = False
        if self.is_alive():
            self.join()
        samples = [sample for sample in self.samples if sample[0] >= began]
        if len(samples) < 2:
            return None
        pairs = list(zip(samples, samples[1:]))
        first = next((after[0] for before, after in pairs if after[1] > before[1]), samples[-1][0])
        idle = sum(after[0] - before[0] for before, after in pairs if after[0] > first and after[2] == before[2])
        return {"busy": (samples[-1][2] - samples[0][2]) / 1000, "first_write": first - began, "idle": idle}


def wait_for(process):
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage


def run_command(argv):
    began = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    sampler = Sampler(process.pid)
    sampler.start()
    # Reaped only after the sampler has seen the last of it.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    returned = time.monotonic() - began
    sampler.stop()
    usage = wait_for(process)
    if process.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {process.stderr.read().decode(errors='replace')}")
    return {"return": returned, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": sampler.peak_kib,
            "fds": sampler.most, "began": began}


def run_fenk(host, data_dir, source, destination, verified=False, privacy_guard=False):
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    process = subprocess.Popen([host, "--data-dir", data_dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    sampler = Sampler(process.pid)
    sampler.start()
    stdout = process.stdout
    while json.loads(stdout.readline()).get("setup") != "done":
        pass
    # What the idle program holds (its threads' pipes, the log, ...), before the copy.
    idle_fds = len(os.listdir(f"/proc/{process.pid}/fd"))
    request = {"id": 1, "invoke": "copy_files",
               "args": {"sources": [source], "destination": destination, "symlinkMode": False,
                        "privacyGuard": privacy_guard, "verifiedDelivery": verified}}
    began = time.monotonic()
    process.stdin.write((json.dumps(request) + "\n").encode())
    process.stdin.flush()
    progress = 0
    answer = None
    while answer is None:
        line = stdout.readline()
        if not line:
            sys.exit("the Fenk host ended without answering: " + process.stderr.read().decode(errors="replace"))
        message = json.loads(line)
        if message.get("event") == "transfer-progress":
            progress += 1
        if message.get("id") == 1:
            answer = message
    returned = time.monotonic() - began
    process.stdin.close()
    stdout.read()
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    sampler.stop()
    usage = wait_for(process)
    if "err" in answer:
        if verified:
            return {"refused": answer["err"]}
        sys.exit(f"Fenk refused the copy: {answer['err']}")
    profile = None
    with open(os.path.join(data_dir, "hotkey-diagnostics.log"), encoding="utf-8", errors="replace") as log:
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[1] == "engine-profile":
                profile = fields[2]
    return {"return": returned, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": sampler.peak_kib,
            "fds": sampler.most, "idle_fds": idle_fds, "progress": progress, "profile": profile, "began": began}


def timed_sync(destination):
    began = time.monotonic()
    subprocess.run(["sync", "-f", destination], check=True)
    return time.monotonic() - began


TOOLS = ["fenk", "cp -r", "cp -r --reflink=never", "rsync -a"]
# With --baseline-host, another build of Fenk (say, before a change) runs in the same
# rotation, so that both are measured under the same load.
BASELINE = "fenk baseline"


def run_tool(tool, host, work, source, destination, baseline_host=None):
    disk = DiskActivity(destination)
    disk.start()
    if tool == "fenk":
        result = run_fenk(host, os.path.join(work, "fenk-data"), source, destination)
    elif tool == BASELINE:
        result = run_fenk(baseline_host, os.path.join(work, "fenk-data"), source, destination)
    elif tool == "cp -r":
        result = run_command(["cp", "-r", source, destination])
    elif tool == "cp -r --reflink=never":
        result = run_command(["cp", "-r", "--reflink=never", source, destination])
    else:
        result = run_command(["rsync", "-a", source, destination])
    result["durable"] = result["return"] + timed_sync(destination)
    result["disk"] = disk.stop(result["began"])
    return result


# ---- the comparison ------------------------------------------------------------

def median_run(runs):
    runs = sorted(runs, key=lambda run: run["return"])
    return runs[len(runs) // 2]


def report(name, files, total, results):
    medians = {tool: median_run(runs) for tool, runs in results.items()}
    print(f"\n== {name}: {DATA_SETS[name][0]}; {files:,} files, {total / MIB:,.0f} MiB; "
          f"median of {len(next(iter(results.values())))} rounds")
    print(f"{'tool':24} {'return s':>9} {'durable s':>10} {'files/s':>9} {'MiB/s':>8} {'CPU s':>7} "
          f"{'peak MiB':>9} {'fds':>5}")
    for tool in results:
        run = medians[tool]
        print(f"{tool:24} {run['return']:9.2f} {run['durable']:10.2f} {files / run['return']:9,.0f} "
              f"{total / MIB / run['return']:8.0f} {run['cpu']:7.2f} {run['rss_kib'] / 1024:9.1f} {run['fds']:5}")
    if all(run["disk"] for runs in results.values() for run in runs):
        print("the destination's disk (medians, s): busy / first write after the start / idle after it")
        for tool, runs in results.items():
            figures = [statistics.median(run["disk"][key] for run in runs) for key in ("busy", "first_write", "idle")]
            print(f"  {tool:22} {figures[0]:5.2f} / {figures[1]:5.2f} / {figures[2]:5.2f}")
    fenk = medians["fenk"]
    print("ratios of Fenk to each baseline (time to return / time to durable / CPU):")
    for tool in list(results)[1:]:
        base = medians[tool]
        print(f"  vs {tool:22} {fenk['return'] / base['return']:5.2f} / {fenk['durable'] / base['durable']:5.2f}"
              f" / {fenk['cpu'] / base['cpu']:5.2f}")
    # The copy ends with one forced progress event; the others are sampled.
    sampled = max(fenk["progress"] - 1, 0)
    print(f"progress events: {fenk['progress']} ({sampled / fenk['return']:.1f} a second besides the forced one)")
    print(f"engine-profile: {fenk['profile']}")
    if BASELINE in medians:
        print(f"engine-profile ({BASELINE}): {medians[BASELINE]['profile']}")
    return medians


def run_verified_comparison(host, work, source):
    """Verified Delivery against the same work by hand: cp, sync, and a SHA-256 of
    every source and copied file."""
    destination = os.path.join(work, "copies", "verified")
    results = {}
    for tool in ("fenk verified", "cp + sync + sha256"):
        shutil.rmtree(destination, ignore_errors=True)
        os.makedirs(destination)
        subprocess.run(["sync"], check=True)
        if tool == "fenk verified":
            run = run_fenk(host, os.path.join(work, "fenk-data"), source, destination, verified=True)
            if "refused" in run:
                print(f"\n== Verified Delivery: not measured; Fenk refused it: {run['refused']}")
                return
            run["durable"] = run["return"] + timed_sync(destination)
        else:
            began = time.monotonic()
            subprocess.run(["cp", "-r", "--reflink=never", source, destination], check=True)
            subprocess.run(["sync", "-f", destination], check=True)
            subprocess.run(f"find '{source}' '{destination}' -type f -exec openssl dgst -sha256 {{}} + > /dev/null",
                           shell=True, check=True)
            run = {"return": time.monotonic() - began}
            run["durable"] = run["return"]
        results[tool] = run
    shutil.rmtree(destination, ignore_errors=True)
    ratio = results["fenk verified"]["durable"] / results["cp + sync + sha256"]["durable"]
    print(f"\n== Verified Delivery: {results['fenk verified']['durable']:.2f} s against "
          f"{results['cp + sync + sha256']['durable']:.2f} s by hand: {ratio:.2f} x (target <= 1)")


def check_targets(summaries):
    print("\n== Targets")
    lines = []
    if "large" in summaries:
        fenk, base = summaries["large"]["fenk"], summaries["large"]["cp -r --reflink=never"]
        ratio = fenk["durable"] / base["durable"]
        lines.append((ratio <= 1.1, f"large files, time to durable: {ratio:.2f} x cp -r --reflink=never + sync "
                                    f"(target <= 1.1)"))
    if "small" in summaries:
        fenk = summaries["small"]["fenk"]
        ratio = fenk["return"] / summaries["small"]["cp -r"]["return"]
        rsync = fenk["return"] / summaries["small"]["rsync -a"]["return"]
        lines.append((ratio <= 1.5, f"small files: {ratio:.2f} x cp -r (target <= 1.5)"))
        lines.append((rsync < 1.0, f"small files: {rsync:.2f} x rsync -a (target < 1)"))
    peak = max(summary["fenk"]["rss_kib"] for summary in summaries.values()) / 1024
    lines.append((peak < 100, f"peak memory of a plain copy: {peak:.1f} MiB (target < 100)"))
    # A copy holds its destination's folders (at most 64), up to 32 sources opened
    # ahead with up to 32 small files written ahead beside them, and up to 80 handles
    # on their way to be closed: a bound, whatever the number of files.
    extra = {name: summary["fenk"]["fds"] - summary["fenk"]["idle_fds"] for name, summary in summaries.items()}
    lines.append((max(extra.values()) <= 210,
                  "descriptors held by the copy beyond the idle program's: "
                  + ", ".join(f"{name} {count}" for name, count in extra.items())
                  + " (target: not growing with the number of files)"))
    rates = [max(s["fenk"]["progress"] - 1, 0) / s["fenk"]["return"] for s in summaries.values()]
    lines.append((max(rates) <= 4.0, f"progress events besides the forced one: at most {max(rates):.1f} a second "
                                     f"(target <= 4)"))
    for met, text in lines:
        print(f"  [{'met' if met else 'NOT MET'}] {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, help="the release build of the headless host")
    parser.add_argument("--work", required=True, help="folder for the data sets and the copies")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sets", default="small,large,mixed")
    parser.add_argument("--baseline-host", help="another build of the host, measured in the same rotation")
    arguments = parser.parse_args()
    tools = TOOLS[:1] + ([BASELINE] if arguments.baseline_host else []) + TOOLS[1:]

    os.makedirs(arguments.work, exist_ok=True)
    work = os.path.realpath(arguments.work)
    summaries = {}
    for name in arguments.sets.split(","):
        print(f"== {name}", flush=True)
        source, files, total = ensure_data_set(work, name, arguments.seed)
        # Read once, so that every tool starts from a warm page cache.
        subprocess.run(f"find '{source}' -type f -exec cat {{}} + > /dev/null", shell=True, check=True)
        results = {tool: [] for tool in tools}
        for round_number in range(arguments.rounds):
            order = tools[round_number % len(tools):] + tools[:round_number % len(tools)]
            for tool in order:
                destination = os.path.join(work, "copies", tool.replace(" ", "_"))
                shutil.rmtree(destination, ignore_errors=True)
                os.makedirs(destination)
                subprocess.run(["sync"], check=True)
                results[tool].append(run_tool(tool, arguments.host, work, source, destination,
                                              arguments.baseline_host))
                print(f"  round {round_number + 1}: {tool:24} {results[tool][-1]['return']:7.2f} s", flush=True)
                shutil.rmtree(destination, ignore_errors=True)
        summaries[name] = report(name, files, total, results)
        if name == "large":
            run_verified_comparison(arguments.host, work, source)
    check_targets(summaries)


if __name__ == "__main__":
    main()
