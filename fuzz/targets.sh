# Runs each built fuzz target with the given libFuzzer flags, in parallel,
# and reports executions per target. Sourced by run.sh and smoke.sh.
run_targets() {
  local flags=$1 dir=build/clang-fuzz/fuzz failed=0 t name pids=()
  mkdir -p build/clang-fuzz/corpus build/clang-fuzz/logs
  for t in "$dir"/fuzz_*; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    mkdir -p "build/clang-fuzz/corpus/$name" "fuzz/corpus/$name"
    # New inputs go to the scratch corpus first; the committed seeds are read only.
    # shellcheck disable=SC2086
    ( cd build/clang-fuzz/logs && "$OLDPWD/$t" $flags -artifact_prefix="$OLDPWD/build/clang-fuzz/logs/$name-" \
        "$OLDPWD/build/clang-fuzz/corpus/$name" "$OLDPWD/fuzz/corpus/$name" >"$name.log" 2>&1 ) &
    pids+=("$!:$name")
  done
  for p in "${pids[@]}"; do
    if ! wait "${p%%:*}"; then
      echo "FAILED: ${p#*:} (see build/clang-fuzz/logs/${p#*:}.log)"; tail -30 "build/clang-fuzz/logs/${p#*:}.log"; failed=1
    fi
  done
  for p in "${pids[@]}"; do
    name=${p#*:}
    printf '%-24s %s\n' "$name" "$(grep -Eo 'Done [0-9]+ runs' "build/clang-fuzz/logs/$name.log" | tail -1 || echo '?')"
  done
  return $failed
}
