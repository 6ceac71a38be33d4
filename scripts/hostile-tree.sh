#!/usr/bin/env bash
# Mirn over hostile content, on a virtual X display: 3,000 timed events on today, titles of 100 KB on
# events (one on each other day of the week, every hundredth of today's) and on tasks, and a practices
# log of 50,000 sessions over four practices. Launches the optimised build with the app's own stall
# watch (MIRN_STALL_WATCH=1), waits for the first plan and the quiet after it, then clicks every tab of
# the rail in turn (Now, Schedule, Tasks, Study, Settings, and Now again) and the forest band on Study.
# Prints every stall the watch reported with the screen that was on at the time. Never fails.
#   bash scripts/hostile-tree.sh
# MIRN_BINARY runs another build; MIRN_KEEP_LOGS=1 keeps the folder with the logs; MIRN_PERF=<file>
# records the main thread of the measured launch with perf (call graphs) into that file; MIRN_SHOTS=<dir>
# keeps a picture of the window (PNG) a few seconds after each click, to compare two builds' looks;
# MIRN_DISPLAY=:NN runs the virtual display under that number (default: a random one).
set -uo pipefail
cd "$(dirname "$0")/.."
LIMIT=240
SETTLE="${MIRN_SETTLE:-20}"

MIRN="${MIRN_BINARY:-$PWD/build-bench/Mirn/mirn}"
[ -x "$MIRN" ] || { echo "hostile tree: no binary at $MIRN"; exit 0; }
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "hostile tree: $tool is missing"; exit 0; }
done

work="$(mktemp -d)"
[ "${MIRN_KEEP_LOGS:-}" = 1 ] && echo "hostile tree: logs in $work" || trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/config/Mirn" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
# Onboarding done, so the window opens on its tabs.
printf '{\n    "mirn.onboardingComplete": {"bool": true}\n}\n' >"$home/config/Mirn/co.quorix.Mirn.json"

python3 - "$work/calendars" <<'PY'
import datetime, os, sys
root = sys.argv[1]
today = datetime.date.today()
stamp = datetime.datetime.utcnow().strftime("%Y%m%dT%H%M%SZ")
def folder(name, title, color):
    path = os.path.join(root, name)
    os.makedirs(path, exist_ok=True)
    open(os.path.join(path, "displayname"), "w").write(title)
    open(os.path.join(path, "color"), "w").write(color)
    return path
def huge(letter):
    return " ".join([letter * 6] * (100 * 1024 // 7))
def write(path, uid, body):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//hostile-tree//EN"] + body + ["END:VCALENDAR", ""]
    open(os.path.join(path, uid + ".ics"), "w").write("\r\n".join(lines))
work = folder("work", "Work", "#3A7BD5")
for i in range(40):
    due = today + datetime.timedelta(days=i % 7)
    title = huge("t") if i % 5 == 0 else "Task number %d" % i
    write(work, "task-%d" % i, ["BEGIN:VTODO", "UID:task-%d" % i, "DTSTAMP:" + stamp, "SUMMARY:" + title,
                                "STATUS:NEEDS-ACTION", "DUE;VALUE=DATE:" + due.strftime("%Y%m%d"), "END:VTODO"])
meetings = folder("meetings", "Meetings", "#D5533A")
midnight = datetime.datetime.combine(today, datetime.time(0, 0))
for i in range(3000):
    start = midnight + datetime.timedelta(seconds=28 * i)
    end = start + datetime.timedelta(minutes=30 + (i % 4) * 30)
    title = huge("e") if i % 100 == 0 else "Event %d" % i
    write(meetings, "event-%d" % i, ["BEGIN:VEVENT", "UID:event-%d" % i, "DTSTAMP:" + stamp, "SUMMARY:" + title,
                                      "DTSTART:" + start.strftime("%Y%m%dT%H%M%S"), "DTEND:" + end.strftime("%Y%m%dT%H%M%S"),
                                      "END:VEVENT"])
for day in range(-3, 8):
    if day == 0:
        continue
    start = datetime.datetime.combine(today + datetime.timedelta(days=day), datetime.time(12, 0))
    write(meetings, "long-%d" % (day + 3), ["BEGIN:VEVENT", "UID:long-%d" % (day + 3), "DTSTAMP:" + stamp, "SUMMARY:" + huge("m"),
                                            "DTSTART:" + start.strftime("%Y%m%dT%H%M%S"),
                                            "DTEND:" + (start + datetime.timedelta(hours=1)).strftime("%Y%m%dT%H%M%S"), "END:VEVENT"])
PY

display="${MIRN_DISPLAY:-:$((90 + RANDOM % 400))}"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
sleep 1

LOG=""
PID=""
launch() {
  LOG="$work/run-$1.log"
  DISPLAY="$display" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" MIRN_CALENDARS_DIR="$work/calendars" QT_QPA_PLATFORM=xcb MIRN_STALL_WATCH=1 \
    "$MIRN" >"$LOG" 2>&1 &
  PID=$!
  ( sleep "$LIMIT"; kill -9 "$PID" 2>/dev/null ) >/dev/null 2>&1 &
  WATCHDOG=$!
}
finish() {
  kill -TERM "$PID" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$PID" 2>/dev/null
  kill "$WATCHDOG" 2>/dev/null
  wait "$PID" 2>/dev/null
}
now_ms() { date +%s%3N; }

# A first launch makes the stores; then the practices log gets its 50,000 sessions.
launch setup
for _ in $(seq 1 100); do [ -n "$(find "$home/data" -name '*.sqlite*' -o -name '*.store' 2>/dev/null | head -1)" ] && break; sleep 0.2; done
sleep 4
finish
python3 - "$home/data" <<'PY'
import datetime, glob, os, sqlite3, sys, uuid
store = None
for path in glob.glob(os.path.join(sys.argv[1], "**", "*"), recursive=True):
    if not os.path.isfile(path) or path.endswith(("-wal", "-shm", "-journal")):
        continue
    try:
        db = sqlite3.connect(path)
        if db.execute("SELECT name FROM sqlite_master WHERE name = 'habit_sessions'").fetchone():
            store = db
            break
    except sqlite3.DatabaseError:
        pass
if store is None:
    print("hostile tree: no practices store found")
    sys.exit(0)
now = datetime.datetime.utcnow()
def text(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (moment.microsecond // 1000)
practices = []
for i, icon in enumerate(["reading", "writing", "music", "language"]):
    pid = str(uuid.uuid4()).upper()
    practices.append(pid)
    store.execute("INSERT INTO habits (id, name, goalKind, goalPeriod, goalValue, iconType, iconCustomSymbol, primaryDomain, "
                  "secondaryDomain, createdAt, cadence, isPaced, isArchived) VALUES (?, ?, 'frequency', 'weekly', 3, ?, NULL, NULL, "
                  "NULL, ?, NULL, 1, 0)", (pid, "Practice %d" % i, icon, text(now - datetime.timedelta(days=400))))
rows = [(str(uuid.uuid4()).upper(), practices[i % 4], text(now - datetime.timedelta(seconds=600.123 * (i + 1))), 1500.0)
        for i in range(50000)]
store.executemany("INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, NULL)", rows)
store.commit()
print("hostile tree: %d sessions in %s" % (store.execute("SELECT count(*) FROM habit_sessions").fetchone()[0], os.path.basename(path)))
PY

# The measured launch.
launch hostile
started=$(now_ms)
PERF=""
if [ -n "${MIRN_PERF:-}" ] && command -v perf >/dev/null; then
  perf record -q -k realtime -F 400 --call-graph dwarf,16384 -t "$PID" -o "$MIRN_PERF" >/dev/null 2>&1 &
  PERF=$!
fi
window=""
for _ in $(seq 1 150); do
  window=$(DISPLAY="$display" xdotool search --pid "$PID" --onlyvisible --name . 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "hostile tree: no window"; finish; kill "$XVFB"; exit 0; }
DISPLAY="$display" xdotool windowsize "$window" 1400 900 windowmove "$window" 0 0 2>/dev/null
sleep "$SETTLE"
eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$window")"
# The rail's items: 46 × 38 with 9 between, under a 72-point logo block, the column a third of the spare height down.
column_top=$(python3 -c "print(max(48, ($HEIGHT - 316) / 3))")
marks="$work/marks"
: >"$marks"
click_tab() {
  local index=$1 name=$2
  local y
  y=$(python3 -c "print(int($column_top + 72 + $index * 47 + 19))")
  echo "$(( $(now_ms) - started )) $name" >>"$marks"
  DISPLAY="$display" xdotool mousemove --window "$window" 33 "$y" click 1
  sleep 6
  shoot "$name"
}
shoot() {
  [ -n "${MIRN_SHOTS:-}" ] && command -v import >/dev/null || return 0
  mkdir -p "$MIRN_SHOTS"
  DISPLAY="$display" import -window "$window" "$MIRN_SHOTS/$1.png" 2>/dev/null
}
click_tab 1 Schedule
click_tab 2 Tasks
click_tab 3 Study
# The forest band sits at the top of the Study screen's column.
echo "$(( $(now_ms) - started )) forest-map" >>"$marks"
DISPLAY="$display" xdotool mousemove --window "$window" $((WIDTH / 2)) 180 click 1
sleep 6
shoot forest-map
DISPLAY="$display" xdotool key --window "$window" Escape
sleep 2
click_tab 4 Settings
click_tab 0 Now
finish
[ -n "$PERF" ] && { kill -INT "$PERF" 2>/dev/null; wait "$PERF" 2>/dev/null; }
kill "$XVFB" 2>/dev/null

echo "first plan: $(grep -o 'first plan: .*' "$LOG" | head -1)"
echo "screens:   $(grep -o 'screen: [A-Za-z]*' "$LOG" | awk '{print $2}' | paste -sd' ')"
echo "stalls over 50 ms (ms after main, by the watch; clicks by the script are a few hundred ms later than main):"
grep -o 'main-thread stall: [0-9]* ms at [0-9]* ms' "$LOG" | awk '{print "  " $3 " ms at " $6 " ms"}'
echo "clicks (ms after the script launched):"
sed 's/^/  /' "$marks"
exit 0
