# Sourced by take-shots.sh and run-demo.sh: Memvault.exe's window driven with xdotool on the
# current DISPLAY, by the fixed layout of the main window and the message box. Every wait has
# a time limit.

# Sets APP_X APP_Y (screen position) of the visible window named $1; false when none shows
# within $2 seconds.
app_window_at() {
  local name="$1" seconds="${2:-60}" id
  id=$(timeout "$seconds" xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -n1) || return 1
  [ -n "$id" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  APP_X=$X
  APP_Y=$Y
}

# A left click at a point of the window last found by app_window_at.
app_click() {
  xdotool mousemove $((APP_X + $1)) $((APP_Y + $2)) click 1
  sleep 0.5
}

# The main window's disk page: the size typed into the size box, Add pressed, the notice of
# the result confirmed. The letter stays the one the page offers first.
app_create_disk() {
  local size_mb="$1"
  app_window_at "Valtor RamDisk" 60 || return 1
  app_click $((251 + 45)) $((123 + 6))
  xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type "$size_mb"
  sleep 0.5
  app_click $((503 + 50)) $((249 + 14))
  # The notice is the message box (title "Memvault"); its OK button is the first button.
  local i
  for i in $(seq 1 60); do
    if app_window_at "Memvault" 1; then
      sleep 1
      app_click $((308 + 50)) $((138 + 14))
      return 0
    fi
  done
  return 1
}
