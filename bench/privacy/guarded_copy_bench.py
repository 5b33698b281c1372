#!/usr/bin/env python3
"""A copy with Privacy Guard on against a plain copy of the same set.

Both copies go through the headless host (release flags) by the copy_files call the
front end makes, with the driver of the copy benchmark (bench/copy/copy_bench.py),
into a fresh folder on the same file system, in alternating order, from a warm page
cache; the whole system is synced before each run.

Sets (made once in the work folder, kept for later runs):
  photos  PHOTOS JPEG photos with EXIF and XMP GPS (bench/privacy/make-photo-set)
  mixed   half of those photos, and as many raw files of random bytes of the same
          sizes, which Privacy Guard copies unchanged

Measured per run: time to return, time to durable (return plus a sync of the
destination's file system), the CPU time of the process and the engine-profile line. Printed: the medians,
photos (files) and MiB per second, and the ratio plain time / guarded time (the aim:
at least 0.8). After each run the output is checked: the plain copy byte for byte
against its source, the guarded one with exiftool for any GPS tag left, and its
files that are not photos byte for byte.
"""

import argparse
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys

# The copy benchmark's driver, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "copy"))
from copy_bench import MIB, run_fenk, timed_sync  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = ["plain", "guarded"]
AIM = 0.8


def make_photos(root, count, size):
    subprocess.run([os.path.join(HERE, "make-photo-set"), root, str(count), size], check=True)


def make_mixed(root, photos_root, count):
    """Every other photo of the photo set, and in place of the rest a raw file of
    random bytes of the same size."""
    rng = random.Random(1)
    os.makedirs(root)
    for index, name in enumerate(sorted(os.listdir(photos_root))[:count]):
        source = os.path.join(photos_root, name)
        if index % 2 == 0:
            shutil.copyfile(source, os.path.join(root, name))
        else:
            with open(os.path.join(root, name[:-len(".jpg")] + ".raw"), "wb") as raw:
                raw.write(rng.randbytes(os.path.getsize(source)))


def ensure_set(work, name, count, size):
    root = os.path.join(work, "data", f"{name}-{count}-{size}")
    if os.path.exists(root + ".done"):
        return root
    shutil.rmtree(root, ignore_errors=True)
    print(f"  making the {name} set: {count} files, photos of {size}", flush=True)
    if name == "photos":
        make_photos(root, count, size)
    else:
        make_mixed(root, ensure_set(work, "photos", count, size), count)
    open(root + ".done", "w").close()
    return root


def is_photo(name):
    return name.lower().endswith((".jpg", ".jpeg", ".jpe", ".jfif"))


def check_copy(mode, source, copied):
    """The reason the copy is wrong, or None."""
    names = sorted(os.listdir(source))
    if sorted(os.listdir(copied)) != names:
        return "the copy does not hold the same files as its source"
    for name in names:
        if mode == "guarded" and is_photo(name):
            continue
        if not filecmp.cmp(os.path.join(source, name), os.path.join(copied, name), shallow=False):
            return f"{name} differs from its source"
    if mode == "guarded":
        found = subprocess.run(["exiftool", "-q", "-q", "-a", "-G1", "-s", "-gps:all", "-xmp-exif:gps*", copied],
                               check=False, capture_output=True, text=True).stdout.strip()
        if found:
            return "GPS tags left in the guarded copy:\n" + found
    return None


def run_set(host, work, name, source, rounds):
    names = os.listdir(source)
    files = len(names)
    photos = sum(1 for entry in names if is_photo(entry))
    total = sum(os.path.getsize(os.path.join(source, entry)) for entry in names)
    # Read once, so that every run starts from a warm page cache.
    subprocess.run(f"cat '{source}'/* > /dev/null", shell=True, check=True)
    results = {mode: [] for mode in MODES}
    for round_number in range(rounds):
        order = MODES if round_number % 2 == 0 else MODES[::-1]
        for mode in order:
            destination = os.path.join(work, "copies", mode)
            shutil.rmtree(destination, ignore_errors=True)
            os.makedirs(destination)
            subprocess.run(["sync"], check=True)
            run = run_fenk(host, os.path.join(work, "fenk-data"), source, destination,
                           privacy_guard=(mode == "guarded"))
            run["durable"] = run["return"] + timed_sync(destination)
            problem = check_copy(mode, source, os.path.join(destination, os.path.basename(source)))
            if problem:
                sys.exit(f"the {mode} copy of the {name} set is wrong: {problem}")
            results[mode].append(run)
            print(f"  round {round_number + 1}: {mode:8} {run['return']:6.2f} s, durable {run['durable']:6.2f} s",
                  flush=True)
            shutil.rmtree(destination, ignore_errors=True)

    print(f"\n== {name}: {files} files ({photos} JPEG photos), {total / MIB:,.0f} MiB; median of {rounds} rounds")
    print(f"{'copy':10} {'return s':>9} {'durable s':>10} {'files/s':>8} {'MiB/s':>7} {'durable MiB/s':>14} "
          f"{'CPU s':>6}")
    medians = {}
    for mode in MODES:
        returned = statistics.median(run["return"] for run in results[mode])
        durable = statistics.median(run["durable"] for run in results[mode])
        cpu = statistics.median(run["cpu"] for run in results[mode])
        medians[mode] = (returned, durable)
        print(f"{mode:10} {returned:9.2f} {durable:10.2f} {files / returned:8.0f} {total / MIB / returned:7.0f} "
              f"{total / MIB / durable:14.0f} {cpu:6.2f}")
    for mode in MODES:
        middle = sorted(results[mode], key=lambda run: run["return"])[len(results[mode]) // 2]
        print(f"engine-profile, {mode}: {middle['profile']}")
    ratio_return = medians["plain"][0] / medians["guarded"][0]
    ratio_durable = medians["plain"][1] / medians["guarded"][1]
    met = "met" if ratio_return >= AIM and ratio_durable >= AIM else "NOT MET"
    print(f"plain time / guarded time: {ratio_return:.2f} to return, {ratio_durable:.2f} to durable "
          f"(aim >= {AIM}): {met}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, help="the release build of the headless host")
    parser.add_argument("--work", required=True, help="folder for the sets and the copies")
    parser.add_argument("--photos", type=int, default=200)
    parser.add_argument("--size", default="3000x2000", help="WIDTHxHEIGHT of the photos")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sets", default="photos,mixed")
    arguments = parser.parse_args()

    os.makedirs(arguments.work, exist_ok=True)
    work = os.path.realpath(arguments.work)
    sets = arguments.sets.split(",")
    for name in sets:
        if name not in ("photos", "mixed"):
            sys.exit(f"unknown set {name}: choose photos or mixed")
    for name in sets:
        print(f"== {name}", flush=True)
        source = ensure_set(work, name, arguments.photos, arguments.size)
        run_set(arguments.host, work, name, source, arguments.rounds)


if __name__ == "__main__":
    main()
