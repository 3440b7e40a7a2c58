# Sourced by the viewer benchmarks.
# window_id NAME [TRIES]: waits (TRIES x 50 ms, default 400) for a top-level
# window whose title starts with NAME and prints its X id.
window_id() {
  local id="" waited=0 tries=${2:-400}
  while [[ -z "$id" ]]; do
    id=$(xwininfo -root -tree 2>/dev/null | awk -v name="\"$1" 'index($0, name) {print $1; exit}') ||
      id=""
    [[ -n "$id" ]] && break
    (( waited++ > tries )) && { echo "no window '$1'" >&2; exit 1; }
    sleep 0.05
  done
  echo $((id))
}
