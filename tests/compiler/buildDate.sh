#!/usr/bin/env bash
# Builds the compiler twice from scratch with the same SOURCE_DATE_EPOCH, some
# seconds apart: both carry that moment as their build date and time, and
# both are the same bytes.
#   buildDate.sh CMAKE SOURCE_DIR SCRATCH_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
cmake=$1 source=$2 scratch=$3 cc=$4 cxx=$5
epoch=755275056  # Tue Dec  7 14:37:36 UTC 1993

fail() { echo "FAIL: $*" >&2; exit 1; }

buildOnce() {
  rm -rf "$scratch/tree"
  SOURCE_DATE_EPOCH=$epoch "$cmake" -S "$source" -B "$scratch/tree" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  "$cmake" --build "$scratch/tree" --target zedrapin -j 2 >/dev/null
}

mkdir -p "$scratch"
buildOnce
version=$("$scratch/tree/compiler/zedrapin" --version)
grep -qx "Compiled: Dec 07 1993  14:37:36  VIKORAN-Werkstatt" <<<"$version" || fail "--version printed: $version"
cp "$scratch/tree/compiler/zedrapin" "$scratch/first"
sleep 1
buildOnce
cmp -s "$scratch/first" "$scratch/tree/compiler/zedrapin" || fail "two builds of the same sources differ"
rm -rf "$scratch"
