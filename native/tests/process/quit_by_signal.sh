#!/bin/sh
# A quit by signal (a desktop logout, Ctrl+C) ends the application cleanly:
# status 0 and nothing critical from the host on standard error (its GLib
# messages carry its process id; WebKit's sandboxed processes, which may
# complain as their bus goes with the host, carry another). The quit keeps the loop
# running a moment after the windows are gone, and anything of a window's
# still attached then (its heartbeat every 2 s) would reach a freed view; the
# signal is sent at a few offsets across that period, so such a fault shows.
# Usage: quit_by_signal.sh APP   (needs a display)
app=$1
fails=0

# Whether the process PID has a web process among its descendants yet.
has_web_process() {
  ps -eo pid=,ppid=,args= | awk -v root="$1" '
    { parent[$1] = $2; $1 = $1; line[$1] = $0 }
    END {
      for (p in parent) {
        q = p
        while (q in parent && q != root && q > 1) q = parent[q]
        if (q == root && p != root && line[p] ~ /WebKitWebProcess/) { found = 1 }
      }
      exit found ? 0 : 1
    }'
}

# Waits up to $2 tenths of a second for `$1` to hold.
wait_for() {
  n=0
  while ! eval "$1"; do
    n=$((n + 1))
    [ "$n" -ge "$2" ] && return 1
    sleep 0.1
  done
}

for offset in 0 0.5 1.0 1.5; do
  out=$(mktemp)
  home=$(mktemp -d)
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    "$app" >/dev/null 2>"$out" &
  pid=$!
  if ! wait_for "has_web_process $pid" 1200; then
    echo "FAIL offset $offset: no web process started within 120 s"
    kill -KILL "$pid" 2>/dev/null
    fails=$((fails + 1))
  else
    sleep "$offset"
    kill -TERM "$pid"
    if ! wait_for "! kill -0 $pid 2>/dev/null" 600; then
      echo "FAIL offset $offset: still running 60 s after SIGTERM"
      kill -KILL "$pid" 2>/dev/null
      fails=$((fails + 1))
    fi
  fi
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ] || grep "CRITICAL" "$out" | grep -q ":$pid)"; then
    echo "FAIL offset $offset: status $status, standard error:"
    cat "$out"
    fails=$((fails + 1))
  else
    echo "ok offset $offset: status 0, nothing critical"
  fi
  rm -rf "$out" "$home"
done
exit "$fails"
