#!/usr/bin/env bash
# install_test.sh SOURCE BUILD CXX [SANITIZER_FLAGS]
# Installs BUILD into a temporary prefix and checks it as a user of the libraries would: every
# library has a soname and finds its siblings through $ORIGIN, no installed text names the
# build folder, every package is found by find_package, and the README's example program,
# built once through CMake and once through pkg-config against the prefix alone, draws the
# first page of a PDF as mutool does. SANITIZER_FLAGS are those the libraries were built with
# (a sanitizer build's libraries need them in the program too).
set -euo pipefail
src="$1" build="$2" cxx="$3" flags="${4:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.txt"
libdir="$prefix/lib"
[[ -d "$libdir" ]] || fail "nothing installed in $libdir"

# Sonames, versions and the search path of each library.
for name in Lectio Scribo sealkit deskhub clipdeck panebridge; do
  lib="$libdir/lib$name.so"
  [[ -L "$lib" ]] || fail "lib$name.so is not installed as a link to a versioned file"
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ "$soname" =~ ^lib$name\.so\.[0-9]+$ && -e "$libdir/$soname" ]] ||
    fail "lib$name.so has soname '$soname'"
  runpath=$(readelf -d "$lib" | sed -n 's/.*\(RUNPATH\|RPATH\).*\[\(.*\)\]/\2/p')
  [[ "$runpath" == '$ORIGIN' ]] || fail "lib$name.so searches '$runpath', not \$ORIGIN"
  [[ -f "$libdir/cmake/$name/${name}Config.cmake" ]] || fail "no CMake package for $name"
  pc=$(echo "$name" | tr 'A-Z' 'a-z')
  [[ -f "$libdir/pkgconfig/$pc.pc" ]] || fail "no pkg-config file $pc.pc"
done
for header in lectio/Lectio.h scribo/PdfRenderer.h sealkit/OOXMLSigner.h deskhub/ApplicationManager.h \
  clipdeck/QKelVideoView.h panebridge/QRenderer.h pictor/IDovoviDrawingFile.h pictor/Structures.h; do
  [[ -f "$prefix/include/$header" ]] || fail "header $header is not installed"
done
if grep -rlF "$build" "$prefix/include" "$libdir/cmake" "$libdir/pkgconfig"; then
  fail "installed files above name the build folder $build"
fi
# Lectio's stored standard fonts, read from beside the installed library.
fonts="$prefix/share/lectio/standard-fonts"
for font in Courier Courier-Bold Courier-BoldOblique Courier-Oblique Helvetica Helvetica-Bold \
  Helvetica-BoldOblique Helvetica-Oblique Symbol Times-Bold Times-BoldItalic Times-Italic \
  Times-Roman ZapfDingbats; do
  [[ -s "$fonts/$font.pfb" ]] || fail "the standard font $font is not installed in $fonts"
done

# The README's example, as the README gives it.
extract() {  # the fenced block after the README's marker line "<!-- example: NAME -->"
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$src/README.md"
}
mkdir "$work/user"
extract page1.cpp >"$work/user/page1.cpp"
extract CMakeLists.txt >"$work/user/CMakeLists.txt"
[[ -s "$work/user/page1.cpp" && -s "$work/user/CMakeLists.txt" ]] || fail "README example not found"
# Every package must be found, with its dependencies.
cat >>"$work/user/CMakeLists.txt" <<'CMAKE'
foreach(package IN ITEMS Scribo sealkit deskhub clipdeck panebridge)
  find_package(${package} REQUIRED)
  if(NOT TARGET ${package}::${package})
    message(FATAL_ERROR "find_package(${package}) gives no ${package}::${package}")
  endif()
endforeach()
CMAKE

# A page to draw, made here: a red rectangle on a white page.
printf '%s\n' '%PDF-1.4' '1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj' \
  '2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj' \
  '3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 144 72]/Contents 4 0 R>> endobj' \
  '4 0 obj <</Length 25>> stream' '1 0 0 rg 18 18 72 36 re f' 'endstream endobj' \
  'trailer <</Size 5/Root 1 0 R>>' '%%EOF' >"$work/raw.pdf"
qpdf "$work/raw.pdf" "$work/page.pdf" 2>/dev/null || [[ $? == 3 ]]
# Words in a standard font not embedded, and the same words in Courier.
for font in Helvetica Courier; do
  printf '%s\n' '%PDF-1.4' '1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj' \
    '2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj' \
    '3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 144 72]/Contents 4 0 R' \
    "/Resources <</Font <</F1 <</Type/Font/Subtype/Type1/BaseFont/$font>>>>>>>> endobj" \
    '4 0 obj <</Length 31>> stream' 'BT /F1 48 Tf 40 14 Td (W) Tj ET' 'endstream endobj' \
    'trailer <</Size 5/Root 1 0 R>>' '%%EOF' >"$work/raw.pdf"
  qpdf "$work/raw.pdf" "$work/$font.pdf" 2>/dev/null || [[ $? == 3 ]]
done

# Nothing of the build folder on the paths: a clean environment, the prefix alone.
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work" "ASAN_OPTIONS=${ASAN_OPTIONS:-}"
  "LSAN_OPTIONS=${LSAN_OPTIONS:-}" "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}")
judge() {  # judge PROGRAM HOW [PAGE [JUDGED_PAGE]]: PAGE drawn by PROGRAM, JUDGED_PAGE by mutool
  local page="${3:-page.pdf}" judged="${4:-${3:-page.pdf}}"
  mutool draw -q -r 96 -o "$work/mutool.png" "$work/$judged" 1 2>/dev/null
  (cd "$work" && rm -f page1.png && "${clean_env[@]}" "$1" "$page") || fail "$2: the program failed"
  [[ -s "$work/page1.png" ]] || fail "$2: no page1.png"
  local loaded size expected
  loaded=$(ldd "$1")
  [[ "$loaded" != *"$build"* ]] || fail "$2: the program loads from the build folder: $loaded"
  [[ "$loaded" == *"libScribo.so.0 => $libdir/libScribo.so.0"* ]] ||
    fail "$2: libScribo is not found in the prefix: $loaded"
  size=$(identify -format '%wx%h' "$work/page1.png")
  expected=$(identify -format '%wx%h' "$work/mutool.png")
  [[ "$size" == "$expected" ]] || fail "$2: page1.png is $size, mutool draws $expected"
  local differing
  differing=$(compare -metric AE -fuzz 10% "$work/page1.png" "$work/mutool.png" null: 2>&1 || true)
  ((differing < 200)) || fail "$2: $differing pixels differ from mutool's page"
}
"${clean_env[@]}" cmake -S "$work/user" -B "$work/user/build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.txt" 2>&1 ||
  { cat "$work/configure.txt" >&2; fail "the README's CMake project did not configure"; }
"${clean_env[@]}" cmake --build "$work/user/build" >"$work/build.txt" 2>&1 ||
  { cat "$work/build.txt" >&2; fail "the README's program did not build"; }
judge "$work/user/build/page1" "CMake"
judge "$work/user/build/page1" "Helvetica" Helvetica.pdf
# The installed program is the one read: Courier's in Helvetica's place draws Courier.
cp "$fonts/Courier.pfb" "$fonts/Helvetica.pfb"
judge "$work/user/build/page1" "the installed Helvetica program" Helvetica.pdf Courier.pdf

# Without its stored fonts an installed Lectio draws them with installed faces, and opens
# nothing of the build folder for them (the leak checker cannot run under strace).
rm -r "$fonts"
strace -f -qq -e trace=open,openat,stat,newfstatat,access -o "$work/opened.txt" \
  "${clean_env[@]}" ASAN_OPTIONS=detect_leaks=0 sh -c "cd '$work' && rm -f page1.png && '$work/user/build/page1' Helvetica.pdf" ||
  fail "the program failed without the stored fonts"
if grep -F "$build" "$work/opened.txt" | head -3 | grep .; then
  fail "without its stored fonts the installed Lectio looks into the build folder"
fi
judge "$work/user/build/page1" "Helvetica from an installed face" Helvetica.pdf

# The example says when it cannot write its picture, and answers failure.
mkdir -p "$work/blocked/page1.png/inside"
if (cd "$work/blocked" && "${clean_env[@]}" "$work/user/build/page1" "$work/page.pdf" 2>/dev/null); then
  fail "page1 answered success where it could not write page1.png"
fi

# The core's renderer program, beside the libraries' folder, runs from the prefix alone.
subhost="$prefix/libexec/kel/subhost"
[[ -x "$subhost" ]] || fail "subhost is not installed in $prefix/libexec/kel"
loaded=$(ldd "$subhost")
[[ "$loaded" != *"$build"* && "$loaded" != *"not found"* ]] ||
  fail "the installed subhost does not load from the prefix and the system alone: $loaded"
"${clean_env[@]}" "$subhost" --type=gpu-process || fail "the installed subhost failed as a GPU process"
# The XPS reader's worker program, found the same way.
[[ -x "$prefix/libexec/kel/paperset-worker" ]] || fail "paperset-worker is not installed in $prefix/libexec/kel"
loaded=$(ldd "$prefix/libexec/kel/paperset-worker")
[[ "$loaded" != *"$build"* && "$loaded" != *"not found"* ]] ||
  fail "the installed paperset-worker does not load from the prefix and the system alone: $loaded"

# shellcheck disable=SC2046,SC2086
"${clean_env[@]}" PKG_CONFIG_PATH="$libdir/pkgconfig" sh -c \
  "$cxx -std=c++17 $flags -o '$work/page1-pc' '$work/user/page1.cpp' \$(pkg-config --cflags --libs lectio) -Wl,-rpath,'$libdir'" ||
  fail "the README's program did not build through pkg-config"
judge "$work/page1-pc" "pkg-config"
echo "install_test: installed, found and drawn from $prefix"
