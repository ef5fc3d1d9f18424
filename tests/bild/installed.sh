#!/usr/bin/env bash
# Installs the build into a scratch prefix: vikoran-bild and its man page are
# there, and the installed program reads an installed example's image back
# into a source with the installed font.
#   installed.sh CMAKE BUILD_DIR SCRATCH_DIR
set -euo pipefail
cmake=$1 build=$2 prefix=$3/prefix
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/vikoran-bild" ] || fail "bin/vikoran-bild not installed"
[ -f "$prefix/share/man/man1/vikoran-bild.1.gz" ] || fail "its man page is not installed"
data=$prefix/share/zedrapin
(cd "$data" && "$prefix/bin/zedrapin" examples/halves.zed "$3/HALVES.ROM" >/dev/null) || fail "example does not compile"
# The font's one name works in a folder that holds no font, as the compiler's does.
mkdir -p "$3/elsewhere"
(cd "$3/elsewhere" && ZEDRAPIN_PATH= "$prefix/bin/vikoran-bild" source "$3/HALVES.ROM" fonts/normal.zed >"$3/halves.zed") ||
  fail "source failed"
grep -q '^INCLUDE "fonts/normal.zed"$' "$3/halves.zed" || fail "the font is not included: $(cat "$3/halves.zed")"
(cd "$3/elsewhere" && "$prefix/bin/zedrapin" "$3/halves.zed" "$3/BACK.ROM" >/dev/null) || fail "the source does not compile"
cmp -s "$3/HALVES.ROM" "$3/BACK.ROM" || fail "the source gives another image"
rm -rf "$prefix" "$3/elsewhere" "$3/HALVES.ROM" "$3/BACK.ROM" "$3/halves.zed"
echo "installed vikoran-bild works"
