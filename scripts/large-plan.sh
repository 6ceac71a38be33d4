#!/usr/bin/env bash
# Mirn over a large tree: 10,000 open tasks in five lists of 2,000 and 3,000 events (ten a day around
# today) in a fresh vdir tree and a throw-away home, the optimised build, offscreen. Reports:
#   - when the first plan with work was published, and the longest main-thread stall until then
#     and over the whole run (the app's own watch, MIRN_STALL_WATCH=1: each stretch of the main
#     thread longer than 50 ms without coming back to its event loop);
#   - how long after the first plan the process was busy (CPU sampled every 0.5 s; a quiet machine:
#     back to idle within 5 s), and its peak resident memory;
#   - the CPU time the process spent in the minute that begins 5 s after the first plan (a quiet
#     machine: under a CPU-second);
#   - how long SIGTERM took to end the process while a composition was running (a second launch, the
#     signal sent as soon as the first pass has started).
# A watchdog kills every launch that outlives its limit, so the script always ends. Never fails.
#   bash scripts/large-plan.sh [tasks] [events] [empty files] [folders]
#   bash scripts/large-plan.sh 30000 5000     (the thirty-thousand-task tree)
#   bash scripts/large-plan.sh 10000 3000 0 1 (the same tasks in one folder)
#   MIRN_LAUNCHES=5 bash scripts/large-plan.sh  (then five more launches over the home of the first run,
#                                                as a person opens Mirn again: first paint and stalls)
#   MIRN_TAB_CLICKS=1 bash scripts/large-plan.sh 30000 5000  (then one more launch over that home under
#                                                Xvfb: once its plan is published, each tab of the rail is
#                                                clicked with xdotool (Settings by Ctrl+,), 3 s apart; its first frame and the
#                                                stalls until the next click; MIRN_DISPLAY picks
#                                                the display, :73 unless given; MIRN_TAB_PERF a file for
#                                                `perf record` of the main thread around the Schedule click)
#   MIRN_TYPED_TASK=1 bash scripts/large-plan.sh 30000 5000  (then one more launch under Xvfb: a line typed
#                                                into the quick-add line with xdotool once the plan is
#                                                published (MIRN_TYPED_LINE the line, "Typed task today at
#                                                9pm" unless given); how long until the task stands in the plan;
#                                                MIRN_QUICK_ADD_AT="x y" where the line is, MIRN_SCREENSHOT
#                                                a PNG of the screen after it, MIRN_TYPED_PERF a file for
#                                                `perf record` of the main thread from Return for 10 s)
#   MIRN_SESSION=300 bash scripts/large-plan.sh 30000 5000  (then one more launch under Xvfb over that home, used
#                                                for that many seconds as a person would: a line with a quick
#                                                slot and one without typed, a task added and one rewritten by
#                                                another program, the tabs clicked, then left alone: every
#                                                main-thread stall after the first plan (the minute's timers
#                                                run from 60 s on), the typed tasks' roads and how long after
#                                                the added file appeared a plan was published;
#                                                MIRN_SESSION_PERF a file for `perf record` of the main thread
#                                                over the session's first 40 s: its processor time and where
#                                                it left the processor, to tell work from waits)
#   MIRN_SETTINGS_LISTS=1 bash scripts/large-plan.sh 4000 500 0 2000  (then one more launch under Xvfb:
#                                                Settings opened and its Lists row clicked; the stalls after
#                                                the click)
#   MIRN_QUIT_MOMENTS=1 bash scripts/large-plan.sh 30000 5000  (then launches under Xvfb, each over a fresh
#                                                home as the first run's (its first plan writes the most: a
#                                                letter for each task without room), each quit at one moment
#                                                of the launch, by SIGTERM and by
#                                                the window's close (WM_DELETE_WINDOW, as a window manager
#                                                sends it): while the tasks are read, as the first pass
#                                                composes, while its letters are written (0.1 s after the
#                                                first plan) and idle (5 s after it); MIRN_QUIT_RUNS each (3
#                                                unless given): the time from the request to the end of the
#                                                process, and the shares of the quit's handlers, the window and the store)
# The third argument adds that many empty item files to the first tasks folder (damage a reader must
# take in its stride without blocking the window); the fourth spreads the tasks over that many folders
# (five unless given).
set -uo pipefail
cd "$(dirname "$0")/.."
TASKS="${1:-10000}"
EVENTS="${2:-3000}"
EMPTY="${3:-0}"
FOLDERS="${4:-5}"
LIMIT=140
# The first run waits this long at most for the first plan and the quiet after it.
WAIT=60

# MIRN_BINARY runs another build of mirn instead.
MIRN="${MIRN_BINARY:-}"
if [ -z "$MIRN" ]; then
  if [ ! -f build-bench/build.ninja ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRN_BUILD_TESTS=OFF -DMIRN_BUILD_BENCH=ON >/dev/null \
      || { echo "large plan: configure failed"; exit 0; }
  fi
  cmake --build build-bench --parallel 2 --target mirn >/dev/null || { echo "large plan: build failed"; exit 0; }
  MIRN="$PWD/build-bench/Mirn/mirn"
fi

work="$(mktemp -d)"
# MIRN_KEEP_LOGS=1 keeps the folder with the logs.
[ "${MIRN_KEEP_LOGS:-}" = 1 ] && echo "large plan: logs in $work" || trap 'rm -rf "$work"' EXIT
python3 - "$work/calendars" "$TASKS" "$EVENTS" "$EMPTY" "$FOLDERS" <<'PY'
import datetime, os, sys, uuid
root, tasks, events, empty, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), max(1, int(sys.argv[5]))
today = datetime.date.today()
def folder(name, title, color):
    path = os.path.join(root, name)
    os.makedirs(path, exist_ok=True)
    open(os.path.join(path, "displayname"), "w").write(title)
    open(os.path.join(path, "color"), "w").write(color)
    return path
stamp = datetime.datetime.utcnow().strftime("%Y%m%dT%H%M%SZ")
lists = [folder("work" if f == 0 else "work-%d" % f, "Work" if f == 0 else "Work %d" % f, "#3A7BD5") for f in range(folders)]
work = lists[0]
for i in range(tasks):
    uid = str(uuid.UUID(int=i + 1)).upper()
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//large-plan//EN", "BEGIN:VTODO", "UID:" + uid,
             "DTSTAMP:" + stamp, "SUMMARY:Task number %d with a longer title" % i, "STATUS:NEEDS-ACTION"]
    if i % 3 != 2:
        due = today + datetime.timedelta(days=i % 28)
        lines.append("DUE;VALUE=DATE:" + due.strftime("%Y%m%d"))
    lines += ["END:VTODO", "END:VCALENDAR", ""]
    open(os.path.join(lists[i % folders], uid + ".ics"), "w").write("\r\n".join(lines))
for i in range(empty):
    open(os.path.join(work, "empty-%d.ics" % i), "w").close()
meetings = folder("meetings", "Meetings", "#D5533A")
days = max(1, events // 10)
first = today - datetime.timedelta(days=days // 2)
for i in range(events):
    day = first + datetime.timedelta(days=i // 10)
    start = datetime.datetime.combine(day, datetime.time(8, 0)) + datetime.timedelta(minutes=72 * (i % 10))
    end = start + datetime.timedelta(minutes=30)
    uid = "event-%d" % i
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//large-plan//EN", "BEGIN:VEVENT", "UID:" + uid,
             "DTSTAMP:" + stamp, "SUMMARY:Meeting %d" % (i % 10),
             "DTSTART:" + start.strftime("%Y%m%dT%H%M%S"), "DTEND:" + end.strftime("%Y%m%dT%H%M%S"),
             "END:VEVENT", "END:VCALENDAR", ""]
    open(os.path.join(meetings, uid + ".ics"), "w").write("\r\n".join(lines))
PY

# Starts mirn over a fresh home (or, with a second argument "again", the home of that name as it was
# left); sets PID and LOG.
launch() {
  local home="$work/home-$1"
  if [ "${2:-}" != again ]; then
    rm -rf "$home" && mkdir -p "$home/config/Mirn"
    # Onboarding done, so every launch opens on the tabs as a returning person's does.
    printf '{\n    "mirn.onboardingComplete": {"bool": true}\n}\n' >"$home/config/Mirn/co.quorix.Mirn.json"
  fi
  LOG="$work/run-$1${2:+-$RANDOM}.log"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" MIRN_CALENDARS_DIR="$work/calendars" QT_QPA_PLATFORM="${QPA:-offscreen}" MIRN_STALL_WATCH=1 \
    "$MIRN" >"$LOG" 2>&1 &
  PID=$!
  # The watchdog: no launch outlives the limit.
  ( sleep "$LIMIT"; kill -9 "$PID" 2>/dev/null ) >/dev/null 2>&1 &
  WATCHDOG=$!
}
finish() {
  kill "$WATCHDOG" 2>/dev/null
  wait "$PID" 2>/dev/null
}

# Launches over the home the first run left on its own X server (MIRN_DISPLAY, :73 unless given), waits
# for the first plan and the given seconds more, and sets `window` to the app's window at 1440 x 900
# (empty if none was found).
launch_on_display() {
  Xvfb "${MIRN_DISPLAY:-:73}" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB=$!
  sleep 1
  export DISPLAY="${MIRN_DISPLAY:-:73}"
  QPA=xcb launch first again
  local started
  started=$(now_ms)
  while kill -0 "$PID" 2>/dev/null && ! grep -q "first plan:" "$LOG" && [ $(( $(now_ms) - started )) -lt 60000 ]; do sleep 0.2; done
  sleep "$1"
  window=$(xdotool search --sync --onlyvisible --pid "$PID" 2>/dev/null | head -1)
  if [ -n "$window" ]; then
    xdotool windowmove "$window" 0 0 windowsize "$window" 1440 900 2>/dev/null
    sleep 1
  fi
}
end_on_display() {
  kill -TERM "$PID" 2>/dev/null
  finish
  kill "$XVFB" 2>/dev/null
  wait "$XVFB" 2>/dev/null
  unset DISPLAY
}
# Saves the X screen as a PNG at $1 (xwd's picture, turned into a PNG without ImageMagick).
screenshot() {
  xwd -root -silent >"$work/screen.xwd" && python3 - "$work/screen.xwd" "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, version, fmt, depth, width, height = fields[:6]
byte_order, bitmap_unit, bit_order, bitmap_pad, bpp, bytes_per_line = fields[7:13]
ncolors = fields[19]
pixels = data[header_size + ncolors * 12:]
rows = []
for y in range(height):
    line = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
    out = bytearray(b"\0")
    for x in range(width):
        b, g, r = (line[4 * x], line[4 * x + 1], line[4 * x + 2]) if byte_order == 0 else (line[4 * x + 3], line[4 * x + 2], line[4 * x + 1])
        out += bytes((r, g, b))
    rows.append(bytes(out))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now_ms() { date +%s%3N; }

echo "large plan: $TASKS tasks in $FOLDERS folder(s), $EVENTS events, $EMPTY empty files"

# Run 1: first plan, stalls, idle, memory.
launch first
started=$(now_ms)
first_plan=""
idle_after=""
quiet=0
last=$(cpu_ticks "$PID")
while kill -0 "$PID" 2>/dev/null && [ $(( $(now_ms) - started )) -lt $(( WAIT * 1000 )) ]; do
  sleep 0.5
  ticks=$(cpu_ticks "$PID")
  busy=$(( ticks - last ))
  last=$ticks
  if [ -z "$first_plan" ] && grep -q "first plan:" "$LOG"; then
    first_plan=$(( $(now_ms) - started ))
  fi
  if [ -n "$first_plan" ]; then
    # Idle: under 5 % of a core (clock ticks are 10 ms; 0.5 s holds 50).
    if [ "$busy" -le 2 ]; then
      quiet=$((quiet + 1))
      if [ "$quiet" -ge 4 ] && [ -z "$idle_after" ]; then
        idle_after=$(( $(now_ms) - started - first_plan - 2000 ))
        break
      fi
    else
      quiet=0
    fi
  fi
done
# The minute that begins 5 s after the first plan.
minute_cpu=""
if [ -n "$first_plan" ] && kill -0 "$PID" 2>/dev/null; then
  while [ $(( $(now_ms) - started - first_plan )) -lt 5000 ]; do sleep 0.2; done
  before=$(cpu_ticks "$PID")
  sleep 60
  kill -0 "$PID" 2>/dev/null && minute_cpu=$(( $(cpu_ticks "$PID") - before ))
fi
rss=$(awk '/VmHWM/ {print $2}' "/proc/$PID/status" 2>/dev/null)
kill -TERM "$PID" 2>/dev/null
finish
echo "first plan:        $(grep -o 'first plan: .*' "$LOG" | head -1)"
echo "first plan seen:   ${first_plan:-never} ms after start (by the script)"
echo "idle after plan:   ${idle_after:-not within the limit} ms"
echo "peak resident:     $(( ${rss:-0} / 1024 )) MB"
if [ -n "$minute_cpu" ]; then
  echo "CPU in the minute: $(awk -v t="$minute_cpu" 'BEGIN {printf "%.2f", t / 100}') CPU-seconds (from 5 s after the first plan)"
else
  echo "CPU in the minute: not measured"
fi
stalls=$(grep -o 'main-thread stall: [0-9]* ms' "$LOG" | awk '{print $3}' | sort -n | tail -1)
echo "longest stall:     ${stalls:-none above 50} ms ($(grep -c 'main-thread stall' "$LOG") stalls above 50 ms)"
echo "passes:            $(grep -c 'schedule regenerate started\|regen-time' "$LOG") pass lines, $(grep -c 'regen-time' "$LOG") passes"
echo "first paint:       $(grep -o 'first paint: .*' "$LOG" | head -1 | sed 's/^first paint: //')"

# MIRN_LAUNCHES: launches over the home the first run left (its store, letters and preferences), each
# until its first plan has been published and 5 s more, or 30 s: first paint and main-thread stalls.
for n in $(seq 1 "${MIRN_LAUNCHES:-0}"); do
  launch first again
  started=$(now_ms)
  planned=""
  while kill -0 "$PID" 2>/dev/null && [ $(( $(now_ms) - started )) -lt 30000 ]; do
    sleep 0.2
    if [ -z "$planned" ] && grep -q "first plan:" "$LOG"; then planned=$(now_ms); fi
    if [ -n "$planned" ] && [ $(( $(now_ms) - planned )) -ge 5000 ]; then break; fi
  done
  kill -TERM "$PID" 2>/dev/null
  finish
  echo "launch again $n:    load $(cut -d' ' -f1 /proc/loadavg); first paint $(grep -o 'first paint: .*' "$LOG" | head -1 | sed 's/^first paint: //')"
  echo "                   $(grep -c 'main-thread stall' "$LOG") stalls above 50 ms:$(grep -o 'main-thread stall: [0-9]* ms at [0-9]* ms' "$LOG" | awk '{printf " %s (at %s)", $3, $6}')"
done

# MIRN_TAB_CLICKS: the tabs clicked as a person would, over the home the first run left, once the plan
# is published (rail at x=33 in a 1440x900 window: Schedule, Tasks, Study, then Settings by its shortcut, Now).
if [ "${MIRN_TAB_CLICKS:-}" = 1 ]; then
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "tab clicks:        skipped (Xvfb and xdotool are needed)"
  else
    launch_on_display 3
    if [ -n "$window" ]; then
      clicks=()
      # The rail's items in a 1440 x 900 window (the rail is centred on the window's height); Settings by
      # its shortcut (Ctrl+,).
      for tab in "Schedule 345" "Tasks 393" "Study 440" "Settings key" "Now 299"; do
        set -- $tab
        # MIRN_TAB_PERF=<file>: the main thread's samples for 4 s from just before the Schedule click.
        if [ "$1" = Schedule ] && [ -n "${MIRN_TAB_PERF:-}" ]; then
          perf record -q -e cpu-clock -F 1000 --call-graph dwarf,16384 -t "$PID" -o "$MIRN_TAB_PERF" -- sleep 4 >/dev/null 2>&1 &
          sleep 0.5
        fi
        clicks+=("$1 $(now_ms)")
        if [ "$2" = key ]; then
          xdotool key --window "$window" ctrl+comma
        else
          xdotool mousemove --window "$window" 33 "$2" click 1
        fi
        sleep 3
      done
      # By the log's own times: a stall counts for the click it began after, and the tab's first frame
      # is the first one logged for it after its click.
      python3 - "$LOG" "${clicks[@]}" <<'PY'
import datetime, re, sys
def ms(stamp):
    return int(datetime.datetime.fromisoformat(stamp).timestamp() * 1000)
stalls, frames = [], []
for line in open(sys.argv[1], errors="replace"):
    stamp = line.split(" ", 1)[0]
    m = re.search(r"main-thread stall: (\d+) ms", line)
    if m:
        stalls.append((ms(stamp) - int(m.group(1)), int(m.group(1))))
    m = re.search(r"tab first frame: (\S+) (\d+) ms after it was asked for", line)
    if m:
        frames.append((ms(stamp), m.group(1), int(m.group(2))))
clicks = [(c.split()[0], int(c.split()[1])) for c in sys.argv[2:]]
for i, (name, at) in enumerate(clicks):
    until = clicks[i + 1][1] if i + 1 < len(clicks) else at + 3000
    frame = next((f"{f[2]} ms" for f in frames if at <= f[0] and f[1] == name), "not logged")
    late = " ".join(str(d) for (start, d) in stalls if at <= start < until) or "none"
    print(f"tab {name + ':':<10} first frame {frame}; stalls over 50 ms until the next click: {late}")
PY
    else
      echo "tab clicks:        no window found"
    fi
    end_on_display
  fi
fi

# MIRN_TYPED_TASK: a line typed into the quick-add line of the Tasks page and Return, over the home the
# first run left, once the plan is published and quiet: how long until the task's work stands in the
# plan (the app's own log line), and the stalls until then.
if [ "${MIRN_TYPED_TASK:-}" = 1 ]; then
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "typed task:        skipped (Xvfb and xdotool are needed)"
  else
    launch_on_display 5
    if [ -n "$window" ]; then
      # The Tasks tab, then the quick-add line at the top of its page.
      xdotool mousemove --window "$window" 33 393 click 1
      sleep 3
      xdotool mousemove --window "$window" ${MIRN_QUICK_ADD_AT:-600 149} click 1
      sleep 0.5
      xdotool type --window "$window" --delay 20 "${MIRN_TYPED_LINE:-Typed task today at 9pm}"
      sleep 3
      typed=$(now_ms)
      # MIRN_TYPED_PERF=<file>: the main thread's samples for 10 s from just before Return.
      if [ -n "${MIRN_TYPED_PERF:-}" ]; then
        perf record -q -e cpu-clock -F 1000 --call-graph dwarf,16384 -t "$PID" -o "$MIRN_TYPED_PERF" -- sleep 10 >/dev/null 2>&1 &
        PERF=$!
        sleep 1
      fi
      xdotool key --window "$window" Return
      while kill -0 "$PID" 2>/dev/null && ! grep -q "typed task:" "$LOG" && [ $(( $(now_ms) - typed )) -lt 60000 ]; do sleep 0.1; done
      sleep 2
      [ -n "${MIRN_TYPED_PERF:-}" ] && wait "$PERF" 2>/dev/null
      [ -n "${MIRN_SCREENSHOT:-}" ] && screenshot "$MIRN_SCREENSHOT"
      echo "typed task:        $(grep -o 'typed task: .*' "$LOG" | head -1 | sed 's/^typed task: //' || true)"
      python3 - "$LOG" "$typed" <<'PY'
import datetime, re, sys
def ms(stamp):
    return int(datetime.datetime.fromisoformat(stamp).timestamp() * 1000)
typed = int(sys.argv[2])
late = []
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"main-thread stall: (\d+) ms", line)
    if m and ms(line.split(" ", 1)[0]) >= typed:
        late.append(m.group(1))
print("                   stalls over 50 ms after Return: " + (" ".join(late) or "none"))
PY
    else
      echo "typed task:        no window found"
    fi
    end_on_display
  fi
fi

# MIRN_SETTINGS_LISTS: Settings from the rail over the home the first run left, once the plan is
# published, then its Lists row clicked (MIRN_LISTS_ROW_AT="x y" where the row is in the 1440 x 900 window,
# "500 711" unless given, its place while every pane above it is shut): the stalls from the click until 4 s later, and MIRN_SCREENSHOT a PNG after it
# (and one before it, named with "-before").
if [ "${MIRN_SETTINGS_LISTS:-}" = 1 ]; then
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "settings lists:    skipped (Xvfb and xdotool are needed)"
  else
    launch_on_display 5
    if [ -n "$window" ]; then
      xdotool mousemove --window "$window" 33 487 click 1
      sleep 3
      [ -n "${MIRN_SCREENSHOT:-}" ] && screenshot "${MIRN_SCREENSHOT%.png}-before.png"
      clicked=$(now_ms)
      xdotool mousemove --window "$window" ${MIRN_LISTS_ROW_AT:-500 711} click 1
      sleep 4
      [ -n "${MIRN_SCREENSHOT:-}" ] && screenshot "$MIRN_SCREENSHOT"
      python3 - "$LOG" "$clicked" <<'PY'
import datetime, re, sys
def ms(stamp):
    return int(datetime.datetime.fromisoformat(stamp).timestamp() * 1000)
clicked = int(sys.argv[2])
late = []
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"main-thread stall: (\d+) ms at \d+ ms after main \(longest: (.*)\)", line)
    if m and ms(line.split(" ", 1)[0]) >= clicked:
        late.append("%s (%s)" % (m.group(1), m.group(2)))
print("settings lists:    stalls over 50 ms after the Lists click: " + ("; ".join(late) or "none"))
PY
    else
      echo "settings lists:    no window found"
    fi
    end_on_display
  fi
fi

# MIRN_SESSION: a launch over the home the first run left, used as a person would for MIRN_SESSION
# seconds (the tabs at the rail's places of MIRN_TAB_CLICKS, the quick-add line of MIRN_TYPED_TASK).
if [ -n "${MIRN_SESSION:-}" ]; then
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "session:           skipped (Xvfb and xdotool are needed)"
  else
    # The watchdog gives this launch the session's length and a minute more.
    limit_before=$LIMIT
    LIMIT=$(( MIRN_SESSION + 60 ))
    launch_on_display 5
    LIMIT=$limit_before
    session_started=$(now_ms)
    if [ -n "$window" ]; then
      # MIRN_SESSION_PERF=<file>: the main thread's samples over the session's first 40 s (the typed lines,
      # the other program's files and the tab clicks).
      if [ -n "${MIRN_SESSION_PERF:-}" ]; then
        perf record -q -e cpu-clock -F 250 -e sched:sched_switch --call-graph dwarf,16384 -t "$PID" -o "$MIRN_SESSION_PERF" -- sleep 40 >/dev/null 2>&1 &
        sleep 0.5
      fi
      type_line() {
        xdotool mousemove --window "$window" 33 393 click 1
        sleep 2
        xdotool mousemove --window "$window" ${MIRN_QUICK_ADD_AT:-600 149} click 1
        sleep 0.5
        xdotool type --window "$window" --delay 20 "$1"
        sleep 1
        xdotool key --window "$window" Return
      }
      # Another program's files: written beside the list and renamed into place, as a syncing tool does.
      write_task() {
        local path="$work/calendars/work/$1.ics"
        printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//large-plan//EN\r\nBEGIN:VTODO\r\nUID:%s\r\nSUMMARY:%s\r\nSTATUS:NEEDS-ACTION\r\nDUE;VALUE=DATE:%s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n' \
          "$1" "$2" "$(date -d tomorrow +%Y%m%d)" >"$work/calendars/work/.$1.tmp"
        mv "$work/calendars/work/.$1.tmp" "$path"
      }
      type_line "Session line today at 9pm"
      sleep 8
      type_line "Session line tomorrow at 21:00"
      sleep 8
      added=$(now_ms)
      write_task session-added "Added by another program"
      sleep 5
      rewritten=$(ls "$work/calendars/work-1" | grep '\.ics$' | head -1)
      [ -n "$rewritten" ] && sed -i 's/^SUMMARY:.*/SUMMARY:Rewritten by another program\r/' "$work/calendars/work-1/$rewritten"
      for y in 345 393 440 299; do
        sleep 4
        xdotool mousemove --window "$window" 33 "$y" click 1
      done
      while kill -0 "$PID" 2>/dev/null && [ $(( $(now_ms) - session_started )) -lt $(( MIRN_SESSION * 1000 )) ]; do sleep 1; done
      python3 - "$LOG" "$added" <<'PY'
import datetime, re, sys
def ms(stamp):
    return int(datetime.datetime.fromisoformat(stamp).timestamp() * 1000)
added = int(sys.argv[2])
planned, stalls, typed = None, [], []
first = None
for line in open(sys.argv[1], errors="replace"):
    stamp = line.split(" ", 1)[0]
    if first is None and "first plan:" in line:
        first = ms(stamp)
    m = re.search(r"main-thread stall: (\d+) ms at (\d+) ms after main \(longest: (.*)\)", line)
    if m and first is not None and ms(stamp) > first:
        stalls.append((int(m.group(1)), int(m.group(2)), m.group(3)))
    m = re.search(r"typed task: (.*)", line)
    if m:
        typed.append(m.group(1))
    if planned is None and "regen-time:" in line and ms(stamp) > added:
        planned = ms(stamp) - added
# A stall the thread spent mostly waiting for a core is the machine's load, not the program's work.
def cpu(what):
    m = re.search(r"(\d+) ms of main-thread CPU", what)
    return int(m.group(1)) if m else None
working = [s for s in stalls if cpu(s[2]) is None or cpu(s[2]) > 50]
print("session:           %d stalls over 50 ms after the first plan (%d with over 50 ms of main-thread CPU; load %s); the longest:"
      % (len(stalls), len(working), open("/proc/loadavg").read().split()[0]))
for lasted, at, what in sorted(stalls, reverse=True)[:12]:
    print("                   %d ms at %.1f s (%s)" % (lasted, at / 1000, what))
for line in typed:
    print("                   typed task: " + line)
print("                   the added task: a plan published %s after its file appeared" % ("%d ms" % planned if planned is not None else "never"))
PY
    else
      echo "session:           no window found"
    fi
    end_on_display
  fi
fi

# Once the log LOG has the line LINE and DELAY seconds more have passed, asks the process PID to quit
# (term: SIGTERM; close: WM_DELETE_WINDOW to its window on $DISPLAY) and prints how many milliseconds
# later it had ended ("not within 5 s", "no window" or "no such line" otherwise).
quit_and_time() {
  python3 - "$@" <<'PY'
import ctypes, os, select, signal, sys, time
pid, how, log, line, delay = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4].encode(), float(sys.argv[5])
try:
    ended = os.pidfd_open(pid)
except OSError:
    print("already ended"); sys.exit(0)
# The log read as it grows, so that the moment is found within a few milliseconds.
seen, tail, begun = 0, b"", time.monotonic()
while True:
    with open(log, "rb") as text:
        text.seek(seen)
        more = text.read()
    seen += len(more)
    tail = tail[-len(line):] + more
    if line in tail:
        break
    if select.select([ended], [], [], 0.005)[0] or time.monotonic() - begun > 60:
        print("no such line"); sys.exit(0)
time.sleep(delay)
send = lambda: os.kill(pid, signal.SIGTERM)
if how == "close":
    X = ctypes.CDLL("libX11.so.6"); ul = ctypes.c_ulong; vp = ctypes.c_void_p
    X.XOpenDisplay.restype = vp; X.XOpenDisplay.argtypes = [ctypes.c_char_p]
    X.XDefaultRootWindow.restype = ul; X.XDefaultRootWindow.argtypes = [vp]
    X.XInternAtom.restype = ul; X.XInternAtom.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
    X.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ctypes.c_uint)]
    X.XGetWindowProperty.argtypes = [vp, ul, ul, ctypes.c_long, ctypes.c_long, ctypes.c_int, ul, ctypes.POINTER(ul),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(vp)]
    X.XFlush.argtypes = [vp]
    class Message(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ul), ("send_event", ctypes.c_int), ("display", vp), ("window", ul),
                    ("message_type", ul), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
    class Event(ctypes.Union):
        _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
    X.XSendEvent.argtypes = [vp, ul, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    d = X.XOpenDisplay(None)
    root, parent, kids, count = ul(), ul(), ctypes.POINTER(ul)(), ctypes.c_uint()
    X.XQueryTree(d, X.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(count))
    atom = X.XInternAtom(d, b"_NET_WM_PID", 0)
    def owner(w):
        kind, form, n, after, data = ul(), ctypes.c_int(), ul(), ul(), vp()
        if X.XGetWindowProperty(d, w, atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(form), ctypes.byref(n),
                                ctypes.byref(after), ctypes.byref(data)) != 0 or not n.value:
            return None
        return ctypes.cast(data, ctypes.POINTER(ul))[0]
    windows = [kids[i] for i in range(count.value) if owner(kids[i]) == pid]
    if not windows:
        print("no window"); sys.exit(0)
    def send():
        event = Event(); event.xclient.type = 33; event.xclient.window = windows[0]; event.xclient.format = 32
        event.xclient.message_type = X.XInternAtom(d, b"WM_PROTOCOLS", 0)
        event.xclient.l[0] = X.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        X.XSendEvent(d, windows[0], 0, 0, ctypes.byref(event)); X.XFlush(d)
asked = time.monotonic()
send()
if select.select([ended], [], [], 5)[0]:
    print("%d ms" % round((time.monotonic() - asked) * 1000))
else:
    print("not within 5 s")
PY
}

# MIRN_QUIT_MOMENTS: launches over fresh homes under Xvfb (MIRN_DISPLAY, :73 unless given), each quit at one
# moment of its launch, the moment found by the log line and a delay after it.
if [ "${MIRN_QUIT_MOMENTS:-}" = 1 ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "quit moments:      skipped (Xvfb is needed)"
  else
    Xvfb "${MIRN_DISPLAY:-:73}" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    sleep 1
    export DISPLAY="${MIRN_DISPLAY:-:73}"
    for how in term close; do
      for moment in "read|ek-observer: registered|0.2" "composing|regen: pass composes|0.2" \
        "letters|first plan:|0.1" "idle|first plan:|5"; do
        IFS='|' read -r name line delay <<<"$moment"
        figures=""
        for run in $(seq 1 "${MIRN_QUIT_RUNS:-3}"); do
          QPA=xcb launch quit
          load=$(cut -d' ' -f1 /proc/loadavg)
          took=$(quit_and_time "$PID" "$how" "$LOG" "$line" "$delay")
          case "$took" in *" ms") ;; *) kill -9 "$PID" 2>/dev/null ;; esac
          finish
          shares=$(grep -o 'quit: done .*' "$LOG" | head -1 | sed 's/.*(\(.*\))/\1/')
          figures+=$'\n'"                   ${took} (load ${load}; ${shares:-no quit: done logged})"
        done
        printf 'quit by %-9s %s:%s\n' "$([ "$how" = term ] && echo SIGTERM || echo close)" "$name" "$figures"
      done
    done
    kill "$XVFB" 2>/dev/null
    wait "$XVFB" 2>/dev/null
    unset DISPLAY
  fi
fi

# Run 2: SIGTERM while the first pass composes.
launch term
started=$(now_ms)
while kill -0 "$PID" 2>/dev/null && ! grep -q "window composition\|regen-time\|cultivation(window)" "$LOG" \
  && [ $(( $(now_ms) - started )) -lt $(( (LIMIT - 5) * 1000 )) ]; do
  sleep 0.02
done
sent=$(now_ms)
kill -TERM "$PID" 2>/dev/null
while kill -0 "$PID" 2>/dev/null && [ $(( $(now_ms) - sent )) -lt 5000 ]; do sleep 0.01; done
if kill -0 "$PID" 2>/dev/null; then
  echo "SIGTERM:           not honoured within 5 s (killed)"
  kill -9 "$PID" 2>/dev/null
else
  echo "SIGTERM:           ended $(( $(now_ms) - sent )) ms after the signal"
fi
finish
exit 0
