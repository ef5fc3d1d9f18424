# Helpers of the Makefile's tests. A script sources this file with the
# project folder as its argument; it gets a scratch folder, removed at the end.
set -euo pipefail
project=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vkmake.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in project in folder $1: the real Makefile and tools/, and a
# program that prints the source folder it was built from, installed with a
# file in each kind of folder make install fills.
makeProject() {
  mkdir -p "$1/tools"
  cp "$project/Makefile" "$1/"
  cp "$project"/tools/* "$1/tools/"
  cat >"$1/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(standIn C)
add_executable(whereFrom whereFrom.c)
target_compile_definitions(whereFrom PRIVATE SOURCE_DIR="${CMAKE_SOURCE_DIR}")
install(TARGETS whereFrom DESTINATION bin)
install(FILES note.txt DESTINATION share/zedrapin/examples)
install(FILES note.txt DESTINATION share/doc/vikoran)
install(FILES note.txt DESTINATION share/man/man1 RENAME whereFrom.1)
CMAKE
  printf '#include <stdio.h>\nint main(void) { puts(SOURCE_DIR); return 0; }\n' >"$1/whereFrom.c"
  echo "a note" >"$1/note.txt"
}

# make in folder $1 with the further arguments; its output in $work/make.out.
runMake() {
  local dir=$1
  shift
  make -C "$dir" JOBS=2 "$@" >"$work/make.out" 2>&1 || fail "make $* in $dir failed: $(cat "$work/make.out")"
}
