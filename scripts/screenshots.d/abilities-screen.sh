# The ability panel at the three shapes: its powerup pages (the arrow rain in the first slot,
# the berserk unlocked and new beside it) and its superhero pages (the first superhero
# unlocked and new), from a save at level 8 with diamonds to spend.
# shellcheck shell=bash
abilities_plain="$work/abilities-screen.plain"
printf 'SaveVersion: 2\nLevel:8;Diamonds:350;SelectedPowerup1:0;powerup_rain_seen:1;CanScrollPowerups:1;||||' \
  >"$abilities_plain"
"$savetool" encode "$abilities_plain" >"$work/abilities-screen.txt"
for size in 540x960 540x1170 720x960; do
  for page in powerup hero; do
    mkdir -p "$work/abilities-$page-page-$size"
    cp "$work/abilities-screen.txt" "$work/abilities-$page-page-$size/save.txt"
    shot "abilities-$page-page-$size" "$size" 3 --scene "shot_${page}_page"
  done
done
