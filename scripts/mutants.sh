#!/usr/bin/env bash
# Mutation check for maintainers: plants each fault of scripts/mutants.txt,
# one at a time, in a scratch copy of the tree, rebuilds, runs the whole
# CTest suite with a time limit per test, and prints which faults the tests
# killed and which survived. Not part of ./scripts/test.sh; CONTRIBUTING.md
# says when to run it.
#
#   scripts/mutants.sh [--only REGEX] [--timeout SECONDS] [--jobs N] [--list]
#
# --only runs the mutants whose name matches REGEX (grep -E); --timeout is
# the limit of each test (default 120), so a fault that makes a test hang
# fails it instead of stalling the run; --jobs the build and test
# parallelism (default 6). The scratch copy and its build live in
# build/mutants (BELVANE_MUTANTS_DIR elsewhere) and are kept between runs.
# Exits 0 when every mutant run was killed, 1 when one survived, did not
# compile, or had its fragment gone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ONLY="" TIMEOUT=120 JOBS=6 LIST=0
while [ $# -gt 0 ]; do
  case "$1" in
    --only) ONLY=$2; shift 2 ;;
    --timeout) TIMEOUT=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --list) LIST=1; shift ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

TREE=$PWD
WORK=${BELVANE_MUTANTS_DIR:-$TREE/build/mutants}
SRC=$WORK/src BUILD=$WORK/build LOGS=$WORK/logs
PY=/usr/bin/python3

# The list, and the planting of one mutant, in a few lines of Python.
mutant_tool() {
  "$PY" - "$@" <<'PYTHON'
import sys

def mutants(path):
    out, block = [], {}
    for line in open(path).read().split("\n") + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if block:
                out.append(block)
            block = {}
            continue
        key, _, value = line.partition(" ")
        block[key] = value.strip()
    return out

def locate(text, m):
    """The offset of the fragment to replace, or an error."""
    start = 0
    if "after" in m:
        if text.count(m["after"]) != 1:
            return None, f"`after` fragment found {text.count(m['after'])} times"
        start = text.index(m["after"])
    elif text.count(m["from"]) != 1:
        return None, f"fragment found {text.count(m['from'])} times"
    at = text.find(m["from"], start)
    if at < 0:
        return None, "fragment not found"
    return at, None

command, listing = sys.argv[1], mutants(sys.argv[2])
if command == "count":
    print(len(listing))
elif command == "field":
    print(listing[int(sys.argv[3])].get(sys.argv[4], ""))
elif command == "plant":
    m, root = listing[int(sys.argv[3])], sys.argv[4]
    path = f"{root}/{m['file']}"
    try:
        text = open(path).read()
    except OSError as e:
        print(f"cannot read {m['file']}: {e.strerror}")
        sys.exit(1)
    at, error = locate(text, m)
    if error:
        print(error)
        sys.exit(1)
    open(path, "w").write(text[:at] + m["to"] + text[at + len(m["from"]):])
PYTHON
}

LISTFILE=$TREE/scripts/mutants.txt
COUNT=$(mutant_tool count "$LISTFILE")
if [ "$LIST" = 1 ]; then
  for ((i = 0; i < COUNT; i++)); do
    printf '%-48s %s\n' "$(mutant_tool field "$LISTFILE" $i name)" "$(mutant_tool field "$LISTFILE" $i file)"
  done
  exit 0
fi

# 1. The scratch copy: every file git tracks or would track, as it stands in
#    the working tree (uncommitted edits included).
step "scratch copy in $SRC"
mkdir -p "$SRC" "$LOGS"
rm -rf "${SRC:?}"/*
git ls-files -co --exclude-standard -z | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$SRC"

# 2. The unmutated tree must build and pass, or no result means anything.
step "build and test the unmutated copy"
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBELVANE_TEST_TIMEOUT="$TIMEOUT" >"$LOGS/configure.log"
cmake --build "$BUILD" -j "$JOBS" >"$LOGS/build.log" 2>&1 || { echo "the unmutated copy does not build: $LOGS/build.log"; exit 1; }
if ! ctest --test-dir "$BUILD" -j "$JOBS" --timeout "$TIMEOUT" >"$LOGS/unmutated.log" 2>&1; then
  echo "the unmutated copy fails its tests: $LOGS/unmutated.log"
  exit 1
fi

# 3. Each mutant in turn.
declare -a results
bad=0
for ((i = 0; i < COUNT; i++)); do
  name=$(mutant_tool field "$LISTFILE" $i name)
  file=$(mutant_tool field "$LISTFILE" $i file)
  if [ -n "$ONLY" ] && ! grep -Eq -- "$ONLY" <<<"$name"; then continue; fi
  step "mutant $((i + 1))/$COUNT: $name ($file)"
  log=$LOGS/mutant_$((i + 1)).log
  cp "$SRC/$file" "$WORK/original"
  if ! why=$(mutant_tool plant "$LISTFILE" $i "$SRC"); then
    results+=("MISSING   $name: $why")
    bad=1
    continue
  fi
  if ! cmake --build "$BUILD" -j "$JOBS" >"$log" 2>&1; then
    results+=("NO BUILD  $name ($log)")
    bad=1
  elif ctest --test-dir "$BUILD" -j "$JOBS" --timeout "$TIMEOUT" >>"$log" 2>&1; then
    results+=("SURVIVED  $name")
    bad=1
  else
    failed=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - ' || true)
    timeouts=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -c '(Timeout)' || true)
    [ "$timeouts" != 0 ] || timeouts=""
    first=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
            head -3 | sed -E 's/^[[:space:]]+[0-9]+ - //; s/ \(.*//' | paste -sd, -)
    results+=("killed    $name: $failed tests failed${timeouts:+, $timeouts of them by timeout} ($first)")
  fi
  # Restore the file with a new time stamp, so that the next build rebuilds it.
  cp "$WORK/original" "$SRC/$file"
  touch "$SRC/$file"
done

# The copy is left unmutated and built for the next run.
cmake --build "$BUILD" -j "$JOBS" >"$LOGS/build.log" 2>&1 || true

step "results (logs in $LOGS)"
printf '%s\n' "${results[@]}"
killed=$(printf '%s\n' "${results[@]}" | grep -c '^killed' || true)
echo "${killed} of ${#results[@]} mutants killed"
exit $bad
