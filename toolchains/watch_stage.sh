# Sourced by the build scripts: runs a stage so that it cannot hang silently. While the stage
# runs, a line every QUILLMERE_HEARTBEAT_SECONDS (default 30) says so, with the last line of its
# log; a stage still running after QUILLMERE_STAGE_LIMIT_SECONDS (default 1200) is stopped (its
# whole process group) and the end of its log is shown with what to do.
#
#   watch_stage_run PREFIX NAME LOG COMMAND...   run COMMAND (output appended to LOG), watched
#   watch_stage_job PREFIX NAME LOG PID START    watch a job already started in a process group
#                                                of its own (set -m), START being $SECONDS then
# Both return the command's exit status, or 124 when the limit stopped it.

watch_stage_seconds() {  # variable, default: a whole number of seconds, at least 1
  local value=${!1:-$2}
  if ! [[ $value =~ ^[0-9]+$ ]] || [ "$value" -lt 1 ]; then
    echo "$1 must be a whole number of seconds, at least 1; got '$value'" >&2
    return 2
  fi
  echo "$value"
}

watch_stage_job() {
  local prefix=$1 name=$2 log=$3 pid=$4 start=$5
  local beat limit
  beat=$(watch_stage_seconds QUILLMERE_HEARTBEAT_SECONDS 30) || return 2
  limit=$(watch_stage_seconds QUILLMERE_STAGE_LIMIT_SECONDS 1200) || return 2
  local shown=${log#"$PWD"/} stopped status=0 watcher
  stopped=$(mktemp)
  rm -f "$stopped"
  # The watcher says when a beat has passed and stops the stage at the limit; this shell just
  # waits for the stage, so a stage that ends is seen at once, whatever the watcher does.
  (
    sleeper=
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    next=$((start + beat))
    while :; do
      tick=$((next < start + limit ? next - SECONDS : start + limit - SECONDS))
      [ "$tick" -lt 1 ] && tick=1
      sleep "$tick" </dev/null >/dev/null 2>&1 &
      sleeper=$!
      wait "$sleeper"
      if [ $((SECONDS - start)) -ge "$limit" ]; then
        : > "$stopped"
        printf '%s: %-18s %6s s  STOPPED: still running after the stage limit of %s s (QUILLMERE_STAGE_LIMIT_SECONDS); the end of %s:\n' \
          "$prefix" "$name" "$((SECONDS - start))" "$limit" "$shown" >&2
        tail -n 25 "$log" >&2
        printf '%s: what to do: a stage that prints nothing and uses no CPU is waiting on a lock, most often a compiler cache shared with another build; this checkout keeps its own zig cache in build/zig-global-cache and build/zig-local-cache: make sure no other build of this checkout runs, delete those two folders and run again. On a slow machine raise QUILLMERE_STAGE_LIMIT_SECONDS.\n' \
          "$prefix" >&2
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
        exit 0
      fi
      if [ "$SECONDS" -ge "$next" ]; then
        last=$(tail -n 1 "$log" 2>/dev/null | tr -d '\r' | cut -c1-100)
        printf '%s: %-18s %6s s  still running (log: %s%s)\n' "$prefix" "$name" \
          "$((SECONDS - start))" "$shown" "${last:+; last line: $last}" >&2
        next=$((next + beat))
      fi
    done
  ) &
  watcher=$!
  wait "$pid" || status=$?
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  if [ -e "$stopped" ]; then
    rm -f "$stopped"
    return 124
  fi
  return "$status"
}

watch_stage_run() {
  local prefix=$1 name=$2 log=$3
  shift 3
  local start=$SECONDS pid status=0 had_m=
  [[ $- == *m* ]] && had_m=1
  # A process group of its own, so that the limit or an interrupt stops the whole stage.
  set -m
  (
    set +m  # what the stage starts in the background stays in its group
    "$@"
  ) >>"$log" 2>&1 &
  pid=$!
  [ -n "$had_m" ] || set +m
  trap 'kill -TERM -- "-'"$pid"'" 2>/dev/null; exit 130' INT
  trap 'kill -TERM -- "-'"$pid"'" 2>/dev/null; exit 143' TERM
  watch_stage_job "$prefix" "$name" "$log" "$pid" "$start" || status=$?
  trap - INT TERM
  return "$status"
}
