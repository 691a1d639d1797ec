#!/bin/sh
# Checks that a shared library exports only what its public headers declare: the class,
# namespace or function each exported symbol belongs to must be named in one of them.
# The standard library's instantiations and the toolchain's own symbols are left out.
# Usage: exported-symbols.sh LIBRARY HEADER_FOLDER [MORE_FOLDERS...]; further folders hold
# interfaces the library carries and exports too (the drawing interface, include/pictor;
# Qt's QtCore headers, whose exported classes leave their typeinfo in each user).
set -eu
library=$1
headers=$2
shift 2
names=$(nm -D --defined-only -C "$library" |
  cut -d' ' -f3- |
  sed -e 's/^\(typeinfo name\|typeinfo\|vtable\|VTT\|guard variable\) for //' \
      -e 's/^\(non-virtual\|virtual\) thunk to //' |
  grep -v -e '^_' -e '^std::' -e '^__gnu_cxx::' -e '^[a-z_ ]*[ *&]std::' -e '(anonymous namespace)' |
  sed -e 's/[(<].*//' -e 's/::.*//' -e 's/^.* //' |
  sort -u)
status=0
for name in $names; do
  if ! grep -rqw -- "$name" "$headers" "$@"; then
    echo "exported but declared in no header of $headers: $name"
    status=1
  fi
done
exit "$status"
