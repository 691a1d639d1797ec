#!/bin/sh
# Checks that a library's static parts link bottom-up: no part leaves a symbol
# undefined that only a part above it defines.
# Usage: part-symbols.sh ARCHIVE... (bottom part first)
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
defined() { nm --defined-only "$1" | awk 'NF >= 3 && $2 ~ /^[TDBRVWu]$/ { print $3 }' | sort -u; }
undefined() { nm -u "$1" | awk '{ print $NF }' | sort -u; }
i=0
for archive in "$@"; do
  i=$((i + 1))
  defined "$archive" > "$work/def.$i"
  undefined "$archive" | comm -23 - "$work/def.$i" > "$work/und.$i"
done
status=0
lower=1
for archive in "$@"; do
  upper=$((lower + 1))
  while [ "$upper" -le "$i" ]; do
    upward=$(comm -12 "$work/und.$lower" "$work/def.$upper")
    if [ -n "$upward" ]; then
      echo "$(basename "$archive") needs from a part above it:"
      echo "$upward" | head -20
      status=1
    fi
    upper=$((upper + 1))
  done
  lower=$((lower + 1))
done
[ "$status" -eq 0 ] && echo "$i parts link bottom-up"
exit "$status"
