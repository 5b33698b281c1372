#!/usr/bin/env bash
# Keeps the core portable: every core file must compile for Windows (syntax only,
# mingw-w64, with no headers but the standard library's, the platform
# interfaces', nlohmann-json's and fmt's), and none may name a Linux-only header.
# Files are found afresh at each run, so new ones are checked too. Names each file
# that fails, with its first errors.
#
# Usage: core_compiles.sh COMPILER SOURCE_DIR JOBS HEADER_FOLDER...
# (each HEADER_FOLDER, e.g. /usr/include/fmt, is made visible under its own name)
set -uo pipefail

compiler=$1
source_dir=$(cd "$2" && pwd) || exit 1
jobs=$3
shift 3
core_folders=(support ipc shell copy records privacy security quickroute app)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/include" "$work/logs"
for folder in "$@"; do
    ln -s "$folder" "$work/include/$(basename "$folder")"
done

cd "$source_dir" || exit 1
present=()
for folder in "${core_folders[@]}"; do
    [ -d "$folder" ] && present+=("$folder")
done
mapfile -d '' files < <(find "${present[@]}" -name '*.cpp' -print0 | sort -z)
mapfile -d '' headers < <(find "${present[@]}" -name '*.h' -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
    echo "No core files found under $source_dir" >&2
    exit 1
fi

# Headers a Windows build does not have (mingw-w64 carries look-alikes of a few, so
# the compiler alone would let them through), the crypto library, which sits behind
# platform/sha256.h, and the Linux side of the platform layer.
linux_only='^[[:space:]]*#[[:space:]]*include[[:space:]]*(<(unistd\.h|fcntl\.h|dirent\.h|pthread\.h|sys/|linux/|openssl/)|"platform/linux/)|__linux__'
status=0
if grep -nE "$linux_only" -- "${files[@]}" "${headers[@]}"; then
    echo "The lines above reach for Linux-only facilities from the core; move them behind src/platform." >&2
    status=1
fi

compile_one() {
    local file=$1
    local log="$work/logs/${file//\//_}.log"
    "$compiler" -std=c++23 -fsyntax-only -fdiagnostics-color=never -I "$source_dir" -isystem "$work/include" \
        "$source_dir/$file" >"$log" 2>&1 || echo "$file" >>"$work/failed"
}
export -f compile_one
export compiler source_dir work

start=$SECONDS
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'compile_one "$1"' _
if [ -s "$work/failed" ]; then
    status=1
    sort "$work/failed" | while read -r file; do
        echo "== $file does not compile for Windows:"
        grep -m 12 -E 'error|note: ' "$work/logs/${file//\//_}.log"
    done
    echo "Failed for Windows: $(sort "$work/failed" | tr '\n' ' ')"
fi
echo "Checked ${#files[@]} core files for Windows in $((SECONDS - start)) s."
exit "$status"
