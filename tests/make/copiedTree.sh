#!/usr/bin/env bash
# A tree copied or moved with its build folder builds from its new place:
# the stale CMake cache is noticed and cleared once, and the program is
# built again from the new sources, not left as the old tree's binary.
source "$(dirname "$0")/lib.sh"

makeProject "$work/first"
runMake "$work/first" build
[ "$("$work/first/build/whereFrom")" = "$work/first" ] || fail "the first build does not come from its tree"

# Copied (the old tree still there), then moved (the old tree gone).
cp -a "$work/first" "$work/copy"
mv "$work/first" "$work/moved"
for tree in copy moved; do
  runMake "$work/$tree" build
  grep -q "configured for $work/first: configuring it anew for $work/$tree" "$work/make.out" ||
    fail "$tree: the stale build folder went unnoticed: $(cat "$work/make.out")"
  [ "$("$work/$tree/build/whereFrom")" = "$work/$tree" ] || fail "$tree: the program was not built from its tree"
  grep -q "^CMAKE_HOME_DIRECTORY:INTERNAL=$work/$tree\$" "$work/$tree/build/CMakeCache.txt" ||
    fail "$tree: the cache names another tree"
  runMake "$work/$tree" build
  if grep -q "configuring it anew" "$work/make.out"; then fail "$tree: a fitting build folder was configured again"; fi
done
echo "copied and moved trees build afresh"
