#!/usr/bin/env bash
# with_xvfb_test.sh TOP: sixteen runs of scripts/with-xvfb side by side, each with a screen
# of its own width, each see their own screen (xvfb-run -a gave two runs one display, or
# none); a client without the run's cookie is refused; the command's status comes back; it
# gets a private runtime folder when the session has none.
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
# Without a runtime folder of the session's, the command gets a private one of its own.
runtime=$(env -u XDG_RUNTIME_DIR "$top/scripts/with-xvfb" sh -c 'stat -c %a "$XDG_RUNTIME_DIR"')
if [[ "$runtime" != 700 ]]; then
  echo "FAIL: the command got no private runtime folder (mode: $runtime)" >&2
  exit 1
fi
echo "with_xvfb_test: all checks passed"
