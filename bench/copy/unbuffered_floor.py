#!/usr/bin/env python3
"""How long an unbuffered copy of large files takes at the least to be durable, against
cp -r --reflink=never + sync, on the work folder's disk. In rotating order, each into a
fresh folder on the same file system, sources warm, the system synced before each run:
(a) cp, then sync -f; (b) O_DIRECT writes of 8 MiB from an aligned buffer, fsync of
each file before the next; (c) as (b) with buffered writes; (d) as (b) with each fsync
on a second thread while the next file is written. Every run ends with sync -f of the
destination, so "durable" means the same for all.
"""

import argparse
import mmap
import os
import shutil
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

MIB = 1024 * 1024
PIECE = 8 * MIB
ALIGN = 4096  # O_DIRECT writes whole logical blocks; 4 KiB covers 512-byte disks too
FILES = 4
MARKER = ".unbuffered-floor"  # marks a folder this script may delete inside
WAYS = ["(a) cp+sync", "(b) direct", "(c) buffered", "(d) direct+overlap"]


def fail(message):
    sys.exit(f"unbuffered-floor: {message}")


def copy_file(source_path, target_path, view, direct):
    """Copies one file through the aligned buffer; returns the open target."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC | (os.O_DIRECT if direct else 0)
    source = os.open(source_path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        target = os.open(target_path, flags, 0o644)
        size = os.fstat(source).st_size
        for offset in range(0, size, PIECE):
            got = os.preadv(source, [view], offset)
            if got != min(PIECE, size - offset):
                fail(f"short read from {source_path}")
            # An unbuffered write must be whole blocks: pad the last piece with
            # zeros here and cut the file back to its size below.
            length = -(-got // ALIGN) * ALIGN if direct else got
            view[got:length] = bytes(length - got)
            if os.pwrite(target, view[:length], offset) != length:
                fail(f"short write to {target_path}")
        if direct and size % ALIGN:
            os.ftruncate(target, size)
        return target
    finally:
        os.close(source)


def flush(target):
    os.fsync(target)
    os.close(target)


def run(way, source_dir, sources, destination, view):
    os.makedirs(destination)
    subprocess.run(["sync"], check=True)
    began = time.monotonic()
    if way.startswith("(a)"):
        subprocess.run(["cp", "-r", "--reflink=never", source_dir, destination], check=True)
    else:
        folder = os.path.join(destination, os.path.basename(source_dir))
        os.mkdir(folder)
        with ThreadPoolExecutor(1) as flusher:
            pending = []
            for path in sources:
                target = copy_file(path, os.path.join(folder, os.path.basename(path)), view, "direct" in way)
                if "overlap" in way:
                    pending.append(flusher.submit(flush, target))
                else:
                    flush(target)
            for job in pending:
                job.result()
    returned = time.monotonic() - began
    subprocess.run(["sync", "-f", destination], check=True)
    durable = time.monotonic() - began
    shutil.rmtree(destination)
    return returned, durable


def make_sources(folder, size, view):
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, f"large{index}.bin") for index in range(FILES)]
    for path in paths:
        if not os.path.exists(path) or os.path.getsize(path) != size:
            print(f"  making {path}: {size // MIB} MiB of random bytes", flush=True)
            with open(path + ".part", "wb") as out:
                for offset in range(0, size, PIECE):
                    out.write(os.urandom(min(PIECE, size - offset)))
            os.replace(path + ".part", path)
    for path in paths:  # warm: every way reads its sources from the page cache
        with open(path, "rb", buffering=0) as source:
            while source.readinto(view):
                pass
    return paths


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", default=os.path.join(os.path.dirname(__file__), "../../build/bench-floor"),
                        help="folder for the sources and the copies, on the disk to measure (default build/bench-floor)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--mib", type=int, default=1024, help="size of each of the 4 source files")
    parser.add_argument("--clean", action="store_true", help="delete the sources at the end too")
    arguments = parser.parse_args()
    if arguments.rounds < 1 or arguments.mib < 1:
        fail("--rounds and --mib must be at least 1")

    work = os.path.realpath(arguments.work)
    if os.path.exists(work) and not os.path.isdir(work):
        fail(f"{work} is not a folder")
    os.makedirs(work, exist_ok=True)
    if not os.path.exists(os.path.join(work, MARKER)):
        if os.listdir(work):
            fail(f"{work} is not empty and not this benchmark's work folder; name a new or empty one")
        open(os.path.join(work, MARKER), "w").close()
    source_dir, copies = os.path.join(work, "sources"), os.path.join(work, "copies")
    size = arguments.mib * MIB
    kept = sum(entry.stat().st_size for entry in os.scandir(source_dir)) if os.path.isdir(source_dir) else 0
    stat = os.statvfs(work)
    if stat.f_bavail * stat.f_frsize + kept < 2 * FILES * size:
        fail(f"{work} needs {2 * FILES * arguments.mib} MiB for the sources and one copy, with what it holds")

    view = memoryview(mmap.mmap(-1, PIECE))  # anonymous mappings are page-aligned, as O_DIRECT needs
    seconds = {way: [] for way in WAYS}
    try:
        shutil.rmtree(copies, ignore_errors=True)
        sources = make_sources(source_dir, size, view)
        print(f"{FILES} files of {arguments.mib} MiB in {work}; {arguments.rounds} rounds", flush=True)
        for round_number in range(arguments.rounds):
            shift = round_number % len(WAYS)
            for way in WAYS[shift:] + WAYS[:shift]:
                returned, durable = run(way, source_dir, sources, os.path.join(copies, way[1]), view)
                seconds[way].append(durable)
                print(f"  round {round_number + 1}: {way:20} returned {returned:6.2f} s, durable {durable:6.2f} s",
                      flush=True)
    except (OSError, subprocess.CalledProcessError) as error:
        fail(str(error))
    finally:
        shutil.rmtree(copies, ignore_errors=True)
        if arguments.clean:
            shutil.rmtree(source_dir, ignore_errors=True)

    print("\nseconds to durable, and the ratio to (a)")
    print(f"{'round':7}" + "".join(f"{way:>26}" for way in WAYS))
    rows = [(str(index + 1), [seconds[way][index] for way in WAYS]) for index in range(arguments.rounds)]
    rows.append(("median", [statistics.median(seconds[way]) for way in WAYS]))
    for label, values in rows:
        print(f"{label:7}" + "".join(f"{value:16.2f} s {value / values[0]:5.2f} x" for value in values))
    direct, overlap = (rows[-1][1][index] / rows[-1][1][0] for index in (1, 3))
    verdict = ("both above 1.1 x: no unbuffered copy can be durable within 1.1 x of cp + sync on this disk"
               if min(direct, overlap) > 1.1 else "not both above 1.1 x: this disk leaves an unbuffered copy room")
    print(f"(b) {direct:.2f} x and (d) {overlap:.2f} x of (a): {verdict}.")


if __name__ == "__main__":
    main()
