# The privacy consent as a first launch shows it, at the three shapes: a fresh data folder
# opens it by itself over the paused main screen, with both choices off.
# shellcheck shell=bash
for size in 540x960 540x1170 720x960; do
  shot "consent-first-launch-$size" "$size" 2
done
