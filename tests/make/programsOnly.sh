#!/usr/bin/env bash
# make, make demo and make install configure the programs without the tests,
# so that a machine without GoogleTest builds them; make test adds the tests.
source "$(dirname "$0")/lib.sh"

build=$work/build
make -C "$project" configure BUILD="$build" CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/make.out" 2>&1 ||
  fail "the programs' build asks for GoogleTest: $(cat "$work/make.out")"
grep -qx 'BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" || fail "the programs' build builds the tests"

# make test's step on a folder configured by make.
rm -rf "$build"
for step in configure configure-tests; do
  make -C "$project" "$step" BUILD="$build" >"$work/make.out" 2>&1 || fail "make $step: $(cat "$work/make.out")"
done
(cd "$build" && ctest -N) | grep -q "^Total Tests: [1-9]" || fail "make test does not add the tests"
echo "the programs build without the tests"
