#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed tree the
# way a user would: the programs run, the documents and fonts are in place,
# every example of the project is installed and compiles there with what it
# includes, and a source of one's own in any folder includes a bundled font
# by its one name.
#   installedTree.sh CMAKE BUILD_DIR SCRATCH_DIR
set -euo pipefail
cmake=$1 build=$2 prefix=$3/prefix
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/zedrapin share/man/man1/zedrapin.1.gz share/man/man1/vikoran-rufzeichner.1.gz \
         share/doc/vikoran/copyright share/doc/vikoran/changelog.gz \
         share/zedrapin/ZEDRAPIN.DOC share/zedrapin/fonts/normal.zed \
         share/zedrapin/fonts/wide.zed share/zedrapin/fonts/normal-utf8.zed share/zedrapin/fonts/wide-utf8.zed \
         share/zedrapin/examples/halves.zed; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/zedrapin" ] || fail "bin/zedrapin not executable"
[ -x "$prefix/bin/vikoran-rufzeichner" ] || fail "bin/vikoran-rufzeichner not installed"
# Without a terminal the installed editor must refuse cleanly, with status 2.
status=0
"$prefix/bin/vikoran-rufzeichner" </dev/null >/dev/null 2>"$3/editor.err" || status=$?
[ "$status" -eq 2 ] || fail "installed editor without a terminal ended with $status"
[ -s "$3/editor.err" ] || fail "installed editor gave no reason for refusing"

version=$("$prefix/bin/zedrapin" --version) || fail "zedrapin --version failed"
grep -q "Compiled: " <<<"$version" || fail "zedrapin --version printed: $version"

mkdir -p "$3/elsewhere"
source=$(realpath "$(dirname "$0")/../../examples")
for example in "$source"/*.zed; do
  name=$(basename "$example")
  [ -f "$prefix/share/zedrapin/examples/$name" ] || fail "examples/$name not installed"
  # Outside the project, an include the installed tree lacks is not found.
  out=$(cd "$3/elsewhere" && ZEDRAPIN_PATH= "$prefix/bin/zedrapin" "../prefix/share/zedrapin/examples/$name" OUT.ROM) \
    || fail "installed $name did not compile: $out"
  [ "$(stat -c %s "$3/elsewhere/OUT.ROM")" -eq 8192 ] || fail "the image of $name is not 8192 bytes"
done
printf 'INCLUDE "fonts/wide.zed"\nSPACING 2\nTEXT1 "Gr\\x81\\xE1 Gott"\n' >"$3/elsewhere/own.zed"
out=$(cd "$3/elsewhere" && "$prefix/bin/zedrapin" own.zed OWN.ROM) || fail "a font was not found from elsewhere: $out"
grep -q "^Open fonts/wide.zed $" <<<"$out" || fail "the Open line does not keep the name as written"
# The typography of the UTF-8 companion, which the installed font includes beside itself.
printf '\357\273\277INCLUDE "fonts/normal.zed"\nTEXT1 "5,00 \342\202\254 \342\200\236frisch\342\200\234"\n' >"$3/elsewhere/euro.zed"
out=$(cd "$3/elsewhere" && "$prefix/bin/zedrapin" euro.zed EURO.ROM) || fail "the installed companion was not found: $out"
grep -q "^Open normal-utf8.zed $" <<<"$out" || fail "the installed font does not include its companion: $out"
rm -rf "$3/elsewhere"
echo "installed tree works"
