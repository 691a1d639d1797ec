#!/usr/bin/env bash
# with_xvfb_test.sh TOP: sixteen runs of scripts/with-xvfb side by side, each with a screen
# of its own width, each see their own screen (xvfb-run -a gave two runs one display, or
# none); a client without the run's cookie is refused; the command's status comes back.
set -euo pipefail
top="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 16); do
  "$top/scripts/with-xvfb" -s "-screen 0 $((600 + i))x400x24" \
    sh -c 'import -window root -format "%w" info:' >"$work/$i.out" 2>&1 &
done
wait
for i in $(seq 1 16); do
  seen=$(cat "$work/$i.out")
  if [[ "$seen" != "$((600 + i))" ]]; then
    echo "FAIL: run $i, whose screen is $((600 + i)) wide, saw: $seen" >&2
    exit 1
  fi
done

status=0
"$top/scripts/with-xvfb" sh -c \
  'XAUTHORITY=/nonexistent import -window root -format "%w" info: >/dev/null 2>&1 || exit 7' ||
  status=$?
if ((status != 7)); then
  echo "FAIL: a client without the cookie was not refused (status $status)" >&2
  exit 1
fi
echo "with_xvfb_test: all checks passed"
