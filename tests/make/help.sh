#!/usr/bin/env bash
# make help names every target and variable the README names, every target
# it names is one make knows, and it builds and installs nothing.
source "$(dirname "$0")/lib.sh"

unused=$work/unused
help=$(make -C "$project" --no-print-directory help BUILD="$unused") || fail "make help failed"
[ ! -e "$unused" ] || fail "make help made the build folder"

readmeTargets=$(grep -o -E '(`|^)make [a-z]+' "$project/README.md" | sed 's/^`//' | sort -u)
[ -n "$readmeTargets" ] || fail "the README names no target"
for target in $(sed 's/^make //' <<<"$readmeTargets"); do
  grep -q "^  make $target " <<<"$help" || fail "make help does not name make $target"
done
for variable in BUILD PREFIX DESTDIR JOBS CMAKE_FLAGS; do
  grep -q "^  $variable=" <<<"$help" || fail "make help does not name $variable"
  grep -q "| \`$variable\` |" "$project/README.md" || fail "the README does not describe $variable"
done
for target in $(grep -o -E '^  make [a-z]+' <<<"$help" | sed 's/^  make //'); do
  make -C "$project" -n "$target" BUILD="$unused" >/dev/null 2>&1 || fail "make help names make $target, which make does not know"
done
[ ! -e "$unused" ] || fail "a dry run made the build folder"
echo "make help names every target"
