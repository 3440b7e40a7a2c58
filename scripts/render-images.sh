#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the SVG pictures to the PNG files that the viewer and the toolkit load.
# Each picture is drawn at exactly the pixel size it is shown at, so that nothing
# scales it at run time. Needs rsvg-convert (Debian package librsvg2-bin, listed
# in scripts/install-deps.sh). The PNG files are committed; the build does not
# run this script.
#
#   scripts/render-images.sh          render every picture
#   scripts/render-images.sh NAME...  render only the pictures whose output is NAME.png
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v rsvg-convert >/dev/null; then
  echo "render-images: rsvg-convert not found; run scripts/install-deps.sh" >&2
  exit 1
fi

# source, output, width and height in pixels
pictures=(
  # logo panel 190 x 47
  "data/images/src/logo.svg          data/images/logo.png          190 47"
  # canvas flags, drawn at their own size with the foot of the pole on the track point;
  # the marker flags also appear at half size on the 68 x 24 marker buttons
  "data/images/src/flag_start.svg    data/images/flag_start.png     26 32"
  "data/images/src/flag_finish.svg   data/images/flag_finish.png    26 32"
  "data/images/src/flag_mark_a.svg   data/images/flag_mark_a.png    26 32"
  "data/images/src/flag_mark_b.svg   data/images/flag_mark_b.png    26 32"
  # 32 x 30 buttons: the picture fills the button less a 4-pixel border
  "data/images/src/cursor_prev.svg   data/images/cursor_prev.png    24 22"
  "data/images/src/cursor_next.svg   data/images/cursor_next.png    24 22"
  "data/images/src/signpost.svg      data/images/signpost.png       24 22"
  "data/images/src/mini_finish.svg   data/images/mini_finish.png    24 22"
  "data/images/src/zoom_in.svg       data/images/zoom_in.png        24 22"
  "data/images/src/zoom_out.svg      data/images/zoom_out.png       24 22"
  # 32 x 24 rotation buttons
  "data/images/src/angle_x_left.svg  data/images/angle_x_left.png   24 16"
  "data/images/src/angle_x_right.svg data/images/angle_x_right.png  24 16"
  "data/images/src/angle_y_left.svg  data/images/angle_y_left.png   24 16"
  "data/images/src/angle_y_right.svg data/images/angle_y_right.png  24 16"
  "data/images/src/angle_z_left.svg  data/images/angle_z_left.png   24 16"
  "data/images/src/angle_z_right.svg data/images/angle_z_right.png  24 16"
  # the toolkit's built-in image button picture, embedded at build time
  "holmarkgui/images/default_button.svg holmarkgui/images/default_button.png 48 48"
)

wanted=("$@")
rendered=0
for entry in "${pictures[@]}"; do
  read -r src out width height <<<"$entry"
  if [[ ${#wanted[@]} -gt 0 ]]; then
    name=$(basename "$out" .png)
    match=0
    for w in "${wanted[@]}"; do [[ "$w" == "$name" || "$w" == "$name.png" ]] && match=1; done
    [[ $match -eq 1 ]] || continue
  fi
  # A drawing made for another size would be scaled, and blurred: refuse it.
  if ! grep -q "<svg[^>]* width=\"$width\" height=\"$height\" viewBox=\"0 0 $width $height\"" "$src"; then
    echo "render-images: $src is not drawn at $width x $height pixels" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$width" --height "$height" --format png --output "$out.part" "$src"
  mv "$out.part" "$out"
  echo "$out  ${width}x${height}"
  rendered=$((rendered + 1))
done

if [[ $rendered -eq 0 ]]; then
  echo "render-images: no picture matches: ${wanted[*]}" >&2
  exit 1
fi
