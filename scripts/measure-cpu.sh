#!/usr/bin/env bash
# Measures what the running program costs: CPU (user + system time of the process over a
# window, as a percentage of one core), threads, resident and private memory (Private_Dirty of
# /proc/<pid>/smaps_rollup: what the process alone costs), with simulated devices on a virtual
# X display. See docs/devices.md ("Measuring the cost of lighting", "Tray cost").
#
#   scripts/measure-cpu.sh [options]
#     --binary PATH      program to run (default build/effects-rel/app/quorix, else build/release/app/quorix)
#     --devices LIST     QUORIX_SIMULATE list (default keyboard,mouse-receiver,mousepad,headset)
#     --seconds N        measuring window (default 30)
#     --warmup N         seconds after start before measuring (default 8)
#     --hidden           unmap the main window before measuring (as when it is hidden to the tray)
#     --light-mode N     QUORIX_DEBUG_LIGHT_MODE for the keyboard (default: leave the profile's)
#     --threads          also print each thread's share (name and CPU), busiest first
#     --wakeups          also count wake-ups: voluntary + involuntary context switches per
#                        second, summed over every thread (/proc/<pid>/task/*/status); with
#                        --threads, each thread's too
#     --music            music lighting: a private headless pulseaudio (null sink) plays a
#                        pulsing 1 kHz tone, the keyboard in mode 21 (unless --light-mode);
#                        the capture thread is "quorix-audio" (packages pulseaudio, pulseaudio-utils)
#
# Needs Xvfb and, for --hidden, xdotool (Debian: xvfb, xdotool). Runs with private data,
# settings and runtime folders, so it never meets a running instance or the user's profiles.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=""
devices="keyboard,mouse-receiver,mousepad,headset"
seconds=30
warmup=8
hidden=0
lightMode=""
perThread=0
wakeups=0
music=0
while [ $# -gt 0 ]; do
    case "$1" in
    --binary) binary="$2"; shift 2 ;;
    --devices) devices="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --hidden) hidden=1; shift ;;
    --light-mode) lightMode="$2"; shift 2 ;;
    --threads) perThread=1; shift ;;
    --wakeups) wakeups=1; shift ;;
    --music) music=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
if [ -z "$binary" ]; then
    for b in build/effects-rel/app/quorix build/release/app/quorix; do
        if [ -x "$b" ]; then binary="$b"; break; fi
    done
fi
[ -x "$binary" ] || { echo "no program to run (build one, or pass --binary)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
if [ "$hidden" = 1 ]; then
    command -v xdotool >/dev/null || { echo "xdotool is missing (apt-get install xdotool)" >&2; exit 2; }
fi

work=$(mktemp -d)
mkdir -p "$work/data" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
xvfbPid=""
appPid=""
pulsePid=""
tonePid=""
cleanup() {
    [ -n "$appPid" ] && kill "$appPid" 2>/dev/null && wait "$appPid" 2>/dev/null || true
    [ -n "$tonePid" ] && kill "$tonePid" 2>/dev/null && wait "$tonePid" 2>/dev/null || true
    [ -n "$pulsePid" ] && kill "$pulsePid" 2>/dev/null && wait "$pulsePid" 2>/dev/null || true
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null && wait "$xvfbPid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 2; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfbPid=$!
sleep 1

pulseEnv=()
if [ "$music" = 1 ]; then
    command -v pulseaudio >/dev/null && command -v pacat >/dev/null ||
        { echo "pulseaudio and pacat are missing (apt-get install pulseaudio pulseaudio-utils)" >&2; exit 2; }
    [ -n "$lightMode" ] || lightMode=21
    mkdir -p "$work/pulse/home" "$work/pulse/run" && chmod 700 "$work/pulse/run"
    env HOME="$work/pulse/home" XDG_RUNTIME_DIR="$work/pulse/run" PULSE_RUNTIME_PATH="$work/pulse/run" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
        -L "module-null-sink sink_name=measure" >/dev/null 2>&1 &
    pulsePid=$!
    sleep 1
    # 1 kHz, 100 ms on and 100 ms off, half scale, for as long as the measurement runs.
    python3 -c 'import math,struct,sys
on=b"".join(struct.pack("<hh",v,v) for v in (int(16000*math.sin(2*math.pi*1000*n/48000)) for n in range(4800)))
sys.stdout.buffer.write((on+bytes(len(on)))*5*600)' >"$work/tone.raw"
    pacat -s "unix:$work/pulse/native" --playback --format=s16le --rate=48000 --channels=2 "$work/tone.raw" &
    tonePid=$!
    pulseEnv=(PULSE_SERVER="unix:$work/pulse/native")
fi

env DISPLAY="$display" QT_QPA_PLATFORM=xcb "${pulseEnv[@]}" \
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QUORIX_SIMULATE_STATE=none \
    QUORIX_SIMULATE="$devices" ${lightMode:+QUORIX_DEBUG_LIGHT_MODE="$lightMode"} \
    "$binary" >"$work/out.log" 2>&1 &
appPid=$!
sleep "$warmup"
kill -0 "$appPid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/out.log" >&2; exit 1; }

if [ "$hidden" = 1 ]; then
    for id in $(DISPLAY="$display" xdotool search --pid "$appPid" 2>/dev/null); do
        DISPLAY="$display" xdotool windowunmap "$id" 2>/dev/null || true
    done
    sleep 2
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$appPid/stat"; }  # utime + stime, clock ticks
# One line per thread: id, ticks, name. The name sits in parentheses and may hold spaces.
threadTicks() {
    for f in /proc/"$appPid"/task/*/stat; do
        local line name rest
        line=$(cat "$f" 2>/dev/null) || continue
        name=${line#*\(}; name=${name%\)*}
        rest=${line##*\) }
        echo "${line%% *} $(echo "$rest" | awk '{ print $12 + $13 }') $(switchesOf "${f%/stat}") $name"
    done
}
# Context switches of one task folder (voluntary + involuntary): each is a wake-up or a
# preemption of that thread.
switchesOf() {
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$1/status" 2>/dev/null || echo 0
}
switches() {
    local total=0 t
    for t in /proc/"$appPid"/task/*; do total=$((total + $(switchesOf "$t"))); done
    echo "$total"
}
hz=$(getconf CLK_TCK)
[ "$perThread" = 1 ] && threadTicks >"$work/threads0"
w0=$(switches)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
w1=$(switches)
[ "$perThread" = 1 ] && threadTicks >"$work/threads1"
s1=$(date +%s.%N)
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$appPid/status")
rssKb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$appPid/status")
privateKb=$(awk '/^Private_Dirty:/ { print $2 }' "/proc/$appPid/smaps_rollup" 2>/dev/null || echo 0)
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" -v th="$threads" -v rss="$rssKb" \
    -v dev="$devices" -v hid="$hidden" -v priv="$privateKb" -v w0="$w0" -v w1="$w1" -v wk="$wakeups" 'BEGIN {
    cpu = (t1 - t0) / hz / (s1 - s0) * 100
    printf "devices %s, window %s: %.2f %% of one core over %.1f s, %d threads, %.1f MB resident, %.1f MB private\n",
        dev, (hid ? "hidden" : "visible"), cpu, s1 - s0, th, rss / 1024, priv / 1024
    if (wk) printf "wake-ups: %.1f per second (context switches of all threads)\n", (w1 - w0) / (s1 - s0)
}'
if [ "$perThread" = 1 ]; then
    awk -v hz="$hz" -v secs="$seconds" -v wk="$wakeups" 'NR == FNR { start[$1] = $2; sw[$1] = $3; next }
        { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
          if (wk) printf "  %6.2f %%  %6.1f/s  %s (%s)\n", ($2 - start[$1]) / hz / secs * 100, ($3 - sw[$1]) / secs, name, $1
          else printf "  %6.2f %%  %s (%s)\n", ($2 - start[$1]) / hz / secs * 100, name, $1 }' \
        "$work/threads0" "$work/threads1" | sort -rn
fi
