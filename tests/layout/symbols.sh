#!/usr/bin/env bash
# Every name a library defines for the linker (functions and variables, not
# the inline and template copies every user may hold) lies in the
# library's namespace, so that two libraries in one program cannot clash.
# The address sanitizer's markers of a variable (__odr_asan.NAME) are left
# out: the variable itself is checked.
#   symbols.sh NM LIBRARY NAMESPACE [LIBRARY NAMESPACE ...]
nm=$1
shift
status=0
while [ $# -ge 2 ]; do
  library=$1 namespace=$2
  shift 2
  outside=$("$nm" -C --defined-only --extern-only "$library" |
    awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' |
    grep -v -e "^$namespace::" -e "^guard variable for $namespace::" -e "^__odr_asan[._]" | sort -u)
  if [ -n "$outside" ]; then
    echo "$(basename "$library"): outside $namespace::"
    echo "$outside" | sed 's/^/  /'
    status=1
  fi
done
[ $status = 0 ] && echo "every library's names lie in its namespace"
exit $status
