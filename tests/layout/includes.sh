#!/usr/bin/env bash
# Headers of the project are included with their folder from the project
# root ("compiler/zedrapin.h"), and a library includes only its own
# headers, the shared ones in common/ and, from another program, only that
# program's entry point.
#   includes.sh PROJECT_ROOT
cd "$1" || exit 2
status=0
complain() { echo "$1"; status=1; }

# allowed FOLDER: the include prefixes a file of FOLDER may use.
allowed() {
  case $1 in
    common) echo "common/" ;;
    compiler) echo "common/ compiler/" ;;
    editor) echo "common/ editor/" ;;
    bild) echo "common/ bild/ compiler/zedrapin.h" ;;
  esac
}

for file in $(find common compiler editor bild tests bench -name '*.h' -o -name '*.cpp' | sort); do
  folder=${file%%/*}
  while IFS= read -r included; do
    [ -f "$included" ] || { complain "$file: \"$included\" is not a path from the project root"; continue; }
    [ "$folder" = tests ] || [ "$folder" = bench ] && continue
    ok=no
    for prefix in $(allowed "$folder"); do
      case $included in "$prefix"*) ok=yes ;; esac
    done
    [ $ok = yes ] || complain "$file: includes \"$included\", which is not for $folder/"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
[ $status = 0 ] && echo "every include is written from the root and stays within its bounds"
exit $status
