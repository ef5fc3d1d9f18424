#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed tree the
# way a user would: the compiler runs, the documents and fonts are in place,
# and an installed example compiles from share/zedrapin.
#   installedTree.sh CMAKE BUILD_DIR SCRATCH_DIR
set -euo pipefail
cmake=$1 build=$2 prefix=$3/prefix
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/zedrapin share/man/man1/zedrapin.1.gz share/man/man1/vikoran-rufzeichner.1.gz \
         share/doc/vikoran/copyright share/doc/vikoran/changelog.gz \
         share/zedrapin/ZEDRAPIN.DOC share/zedrapin/examples/fonts/normal.zed \
         share/zedrapin/examples/fonts/wide.zed share/zedrapin/examples/halves.zed; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/zedrapin" ] || fail "bin/zedrapin not executable"
if [ -n "${EDITOR_EXPECTED:-}" ]; then
  [ -x "$prefix/bin/vikoran-rufzeichner" ] || fail "bin/vikoran-rufzeichner not installed"
  # Without a terminal the installed editor must refuse cleanly, with status 2.
  status=0
  "$prefix/bin/vikoran-rufzeichner" </dev/null >/dev/null 2>"$3/editor.err" || status=$?
  [ "$status" -eq 2 ] || fail "installed editor without a terminal ended with $status"
  [ -s "$3/editor.err" ] || fail "installed editor gave no reason for refusing"
fi

version=$("$prefix/bin/zedrapin" --version) || fail "zedrapin --version failed"
grep -q "Compiled: " <<<"$version" || fail "zedrapin --version printed: $version"

out=$(cd "$prefix/share/zedrapin" && "$prefix/bin/zedrapin" examples/halves.zed "$3/HALVES.ROM") \
  || fail "installed example did not compile: $out"
[ "$(stat -c %s "$3/HALVES.ROM")" -eq 8192 ] || fail "image is not 8192 bytes"
rm -f "$3/HALVES.ROM"
echo "installed tree works"
