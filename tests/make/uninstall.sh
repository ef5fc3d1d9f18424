#!/usr/bin/env bash
# make uninstall removes exactly what make install installed, its files and
# the folders it made, from every prefix it installed into, also after
# another install of the build folder (as the tests make) has rewritten
# CMake's own manifest; the folders that were there before and the files of
# others stay.
source "$(dirname "$0")/lib.sh"

makeProject "$work/tree"
stage=$work/stage
mkdir -p "$stage/usr/share/man/man1" "$stage/usr/share/doc"
echo "someone else's" >"$stage/usr/share/doc/other"

status=0
make -C "$work/tree" uninstall >"$work/make.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "uninstall without an install succeeded"
grep -q "installed nothing" "$work/make.out" || fail "uninstall without an install said: $(cat "$work/make.out")"

runMake "$work/tree" install DESTDIR="$stage" PREFIX=/usr
runMake "$work/tree" install DESTDIR="$stage" PREFIX=/opt/vk
for prefix in /usr /opt/vk; do
  for f in bin/whereFrom share/zedrapin/examples/note.txt share/doc/vikoran/note.txt share/man/man1/whereFrom.1; do
    [ -f "$stage$prefix/$f" ] || fail "make install did not install $prefix/$f"
  done
done
cmake --install "$work/tree/build" --prefix "$work/scratch" >/dev/null

runMake "$work/tree" uninstall
left=$(cd "$stage" && find . | sort | tr '\n' ' ')
expected=". ./usr ./usr/share ./usr/share/doc ./usr/share/doc/other ./usr/share/man ./usr/share/man/man1 "
[ "$left" = "$expected" ] || fail "after uninstall the stage holds: $left"
[ -f "$work/scratch/bin/whereFrom" ] || fail "uninstall removed a file make install did not install"
grep -q "removed $stage/usr/bin/whereFrom" "$work/make.out" || fail "uninstall did not name what it removed"

status=0
make -C "$work/tree" uninstall >"$work/make.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a second uninstall succeeded"
echo "uninstall removes what install installed"
