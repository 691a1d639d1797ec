#!/usr/bin/env bash
# scripts_test.sh TOP: runs the build scripts with stand-ins for cmake, ctest and dpkg-query
# that record their calls, and checks that install-deps asks dpkg once, that run-tests
# builds and tests with KEL_BUILD_JOBS jobs, runs the cost tables in the release build, and
# fails when the release build of the product fails, that a run- script configures a build folder only once, and that
# run-lectio-render runs the release program, and that test-summary names each skip's reason.
set -euo pipefail
top="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
log="$work/calls.txt"
export KEL_CALL_LOG="$log"

# A build of the folder KEL_FAILING_BUILD fails, as one with a warning does.
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$KEL_CALL_LOG"
[[ "$1" == --build && "$2" == "${KEL_FAILING_BUILD:-}" ]] && exit 1
while (($#)); do
  if [[ "$1" == -B ]]; then mkdir -p "$2"; touch "$2/build.ninja" "$2/CMakeCache.txt"; fi
  shift
done
STUB
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo "ctest $*" >>"$KEL_CALL_LOG"
while (($#)); do
  if [[ "$1" == --output-junit ]]; then
    echo '<testsuite><testcase name="a" status="run"/></testsuite>' >"$2"
  fi
  shift
done
STUB
# Answers for every package but calls the real one, so that install-deps finds all present.
real_dpkg_query=$(command -v dpkg-query)
cat >"$work/bin/dpkg-query" <<STUB
#!/usr/bin/env bash
echo "dpkg-query \$*" >>"\$KEL_CALL_LOG"
exec "$real_dpkg_query" "\$@"
STUB
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

fail() {
  echo "FAIL: $*" >&2
  echo "calls:" >&2
  cat "$log" >&2
  exit 1
}

# install-deps: one question to dpkg for the whole list (it asked once per package).
: >"$log"
"$top/scripts/install-deps"
count=$(grep -c '^dpkg-query' "$log" || true)
((count == 1)) || fail "install-deps asked dpkg-query $count times"

# run-tests: KEL_BUILD_JOBS reaches the build and the test run.
: >"$log"
KEL_BUILD_JOBS=3 KEL_BUILD_DIR="$work/test" "$top/scripts/run-tests" >/dev/null
grep -q "^cmake --build $work/test -j 3\$" "$log" || fail "run-tests did not build with 3 jobs"
grep -q "^ctest .* -j 3 " "$log" || fail "run-tests did not test with 3 jobs"
# ... and compiles the product once more as the release build, warnings as errors, ...
release=$(grep "^cmake -S .* -B $work/test/release-check " "$log" || true)
[[ "$release" == *-DCMAKE_BUILD_TYPE=Release\ * && "$release" == *-DKEL_WERROR=ON* &&
  "$release" != *KEL_SANITIZE* ]] || fail "run-tests makes no release build with warnings as errors"
grep -q "^cmake --build $work/test/release-check -j 3 --target kel_product kel_cost_tables\$" "$log" ||
  fail "run-tests does not build the product and the cost tables in the release build"
# ... and runs the cost tables there.
grep -q "^ctest --test-dir $work/test/release-check -R .*Cost.* -j 3 " "$log" ||
  fail "run-tests does not run the cost tables in the release build"
# ... whose failure fails the command once the tests have run.
: >"$log"
if KEL_FAILING_BUILD="$work/test/release-check" KEL_BUILD_JOBS=3 KEL_BUILD_DIR="$work/test" \
  "$top/scripts/run-tests" >/dev/null 2>&1; then
  fail "run-tests passed although the release build of the product failed"
fi
grep -q "^ctest " "$log" || fail "run-tests did not run the tests beside a failing release build"

# run-demo: the first run configures, the second only builds.
mkdir -p "$work/release/subhost"
printf '#!/bin/sh\nexit 0\n' >"$work/release/subhost/deskhub_application_tests"
chmod +x "$work/release/subhost/deskhub_application_tests"
for run in 1 2; do
  : >"$log"
  KEL_BUILD_JOBS=2 KEL_BUILD_DIR="$work/release" "$top/scripts/run-demo" >/dev/null
  configured=$(grep -c '^cmake -S' "$log" || true)
  expected=$((run == 1 ? 1 : 0))
  ((configured == expected)) || fail "run-demo run $run configured $configured times"
  grep -q "^cmake --build $work/release -j 2 " "$log" || fail "run-demo did not build with 2 jobs"
done

# run-lectio-render: the release program (no sanitizers), run with the arguments given.
rm -rf "$work/release"
mkdir -p "$work/release/lectio/tools"
printf '#!/bin/sh\necho "lectio-render $*"\n' >"$work/release/lectio/tools/lectio-render"
chmod +x "$work/release/lectio/tools/lectio-render"
: >"$log"
said=$(KEL_BUILD_DIR="$work/release" "$top/scripts/run-lectio-render" a.pdf 1 2>/dev/null)
[[ "$said" == "lectio-render a.pdf 1" ]] || fail "run-lectio-render ran: $said"
configure=$(grep '^cmake -S' "$log" || true)
[[ "$configure" == *-DCMAKE_BUILD_TYPE=RelWithDebInfo* && "$configure" != *KEL_SANITIZE* ]] ||
  fail "run-lectio-render does not configure the release build"
grep -q "^cmake --build $work/release .*--target lectio-render\$" "$log" ||
  fail "run-lectio-render does not build lectio-render"

# Every run- script configures through the one helper.
for script in "$top"/scripts/run-*; do
  [[ "$(basename "$script")" == run-tests ]] && continue
  grep -q '^kel_configure ' "$script" || fail "$script configures without kel_configure"
  if grep -q 'cmake -S' "$script"; then fail "$script configures by itself"; fi
done
# test-summary: each skipped test with its own reason, then the count as the last line.
cat >"$work/report.xml" <<'XML'
<testsuite>
<testcase name="A.Skips" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
<system-out>[ RUN      ] A.Skips
/src/a_test.cpp:12: Skipped
needs ../shared/testdata
(absent)
[  SKIPPED ] A.Skips (0 ms)
</system-out></testcase>
<testcase name="P/A.Skips/peer  # GetParam() = 88-byte object &lt;00-00 ...&gt;" status="notrun">
<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/><system-out>/src/p_test.cpp:3: Skipped
no peer
[  SKIPPED ] P/A.Skips/peer</system-out></testcase>
<testcase name="A.Passes" status="run"/>
<testcase name="A.Fails" status="fail"><failure message="x"/></testcase>
</testsuite>
XML
summary=$("$top/scripts/test-summary" "$work/report.xml")
expected=$'skipped: A.Skips: needs ../shared/testdata (absent)\nskipped: P/A.Skips/peer: no peer\nsummary: 1 passed, 1 failed, 2 skipped'
[[ "$summary" == "$expected" ]] || fail "test-summary printed: $summary"
# ... counting the tests of every report it is given (the release build's cost tables too).
echo '<testsuite><testcase name="B.Passes" status="run"/></testsuite>' >"$work/release.xml"
summary=$("$top/scripts/test-summary" "$work/report.xml" "$work/release.xml" | tail -1)
[[ "$summary" == "summary: 2 passed, 1 failed, 2 skipped" ]] ||
  fail "test-summary of two reports printed: $summary"

echo "scripts_test: all checks passed"
