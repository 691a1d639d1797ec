#!/bin/sh
# pixel-judge.sh LECTIO_RENDER FILE.pdf... : every page of each file drawn at 72 dpi by
# lectio-render and by `mutool draw -r 72 -A 8`; ours is brought to mutool's size, both are
# shrunk four times with a box filter, and ImageMagick's `compare -metric AE -fuzz 10%`
# counts the pixels that still differ. A page agrees below 2.5 % of its pixels.
# Prints "FILE PAGE agree|differ PERCENT" per page (PERCENT -1: ours failed) and a total
# line "agree N of M". A page mutool cannot draw is listed as "FILE PAGE skipped" and not
# counted. KEEP=folder keeps the two pictures of each differing page there.
set -u
render=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
agree=0
total=0
for file in "$@"; do
  pages=$(mutool info "$file" 2>/dev/null | sed -n 's/^Pages: *//p')
  [ -n "$pages" ] || continue
  page=1
  while [ "$page" -le "$pages" ]; do
    ours="$work/ours.png"
    theirs="$work/theirs.png"
    rm -f "$ours" "$theirs"
    if ! mutool draw -q -r 72 -A 8 -o "$theirs" "$file" "$page" >/dev/null 2>&1 ||
       ! identify "$theirs" >/dev/null 2>&1; then
      echo "$file $page skipped"
      page=$((page + 1))
      continue
    fi
    total=$((total + 1))
    if timeout 120 "$render" "$file" "$page" 72 "$ours" >/dev/null 2>&1; then
      size=$(identify -format '%wx%h' "$theirs")
      convert "$ours" -background white -alpha remove -resize "$size!" -filter box \
        -resize 25% "$work/a.png"
      convert "$theirs" -background white -alpha remove -filter box -resize 25% "$work/b.png"
      count=$(compare -metric AE -fuzz 10% "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1)
      pixels=$(identify -format '%[fx:w*h]' "$work/b.png")
      percent=$(awk -v c="$count" -v p="$pixels" \
        'BEGIN { if (c ~ /^[0-9.e+]+$/ && p > 0) printf "%.2f", 100 * c / p; else print -1 }')
    else
      percent=-1
    fi
    if awk -v p="$percent" 'BEGIN { exit !(p >= 0 && p < 2.5) }'; then
      verdict=agree
      agree=$((agree + 1))
    else
      verdict=differ
      if [ -n "${KEEP:-}" ]; then
        mkdir -p "$KEEP"
        base=$(basename "$file").$page
        cp "$ours" "$KEEP/$base.ours.png" 2>/dev/null
        cp "$theirs" "$KEEP/$base.mutool.png" 2>/dev/null
      fi
    fi
    echo "$file $page $verdict $percent"
    page=$((page + 1))
  done
done
echo "agree $agree of $total"
