#!/usr/bin/env bash
# The check of the core for Windows fails, naming the files, on each kind of
# Linux-only code it is there to catch (the small tree in linux_only/), and lets
# portable code through.
# Usage: refuses_linux_only.sh COMPILER HEADER_FOLDER...
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
compiler=$1
shift

output=$("$here/core_compiles.sh" "$compiler" "$here/linux_only" 2 "$@" 2>&1)
status=$?
echo "$output"

fail() {
    echo "FAILED: $1" >&2
    exit 1
}
[ "$status" -ne 0 ] || fail "the check passed Linux-only code"
grep -q '^shell/unistd.cpp:2:#include <unistd.h>$' <<<"$output" || fail "<unistd.h> was not refused"
grep -qx 'Failed for Windows: copy/aligned_alloc.cpp records/native_bytes.cpp ' <<<"$output" \
    || fail "the files that do not compile for Windows were not named, or others were"
echo "Refused as it should."
