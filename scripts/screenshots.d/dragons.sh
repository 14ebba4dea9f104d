# Dragons and skin cards: the red dragon's window open while the blue dragon flies above it,
# and the card pick of a bought workshop with the picked card turned in front of the rest,
# at the three shapes. Sourced by scripts/screenshots (shot, $bin, $savetool, $work).
#
# Both scenes stage themselves (shot_dragon sends the dragons off and opens the window as a
# tap on the dragon does; shot_cards buys the second workshop and picks its third card). The
# save has the privacy question answered, so the first launch's consent window stays away.

dragons_save() {  # name
  mkdir -p "$work/$1"
  printf 'SaveVersion: 2\nInitialSet:1;Level:4;|Gold:1500;|||' >"$work/$1.plain"
  "$savetool" encode "$work/$1.plain" >"$work/$1/save.txt"
}

for size in 540x960 540x1170 720x960; do
  dragons_save "dragon-window-$size"
  shot "dragon-window-$size" "$size" 6 --scene shot_dragon
  dragons_save "skin-cards-$size"
  shot "skin-cards-$size" "$size" 5 --scene shot_cards
done
