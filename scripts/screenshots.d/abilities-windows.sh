# The booster shop with the gold booster running (its row shows the time left instead of the
# buy buttons) and the premium upgrade window with some levels bought, one of them at its
# maximum, at the three shapes. Both saves are the answered one (the consent window stays
# shut) with these keys added.
# shellcheck shell=bash

# The save "$1" with the ints "$2" and the texts "$3" ("key:value;" each) added, to stdout.
abilities_windows_save() {
  local plain header values ints doubles floats texts
  plain=$("$savetool" decode "$1")
  header=${plain%%$'\n'*}
  values=${plain#*$'\n'}
  IFS='|' read -r ints doubles floats texts _ <<<"$values"
  printf '%s\n%s%s|%s|%s|%s%s|' "$header" "$ints" "$2" "$doubles" "$floats" "$texts" "$3" \
    >"$work/abilities-windows.plain"
  "$savetool" encode "$work/abilities-windows.plain"
}

# End dates are local wall-clock dates in the store's fixed form; the gold booster was bought
# a minute and a half ago, so the shop shows about 3:30 left of its 5:00.
boosters_end=$(date -d '+210 seconds' '+%-m/%-d/%Y %-I:%M:%S %p')
abilities_windows_save "$answered" 'Level:6;Diamonds:180;' \
  "boost_gold_diamond_expire:$boosters_end;" >"$work/shot-boosters.txt"
abilities_windows_save "$answered" \
  'Level:9;Diamonds:420;heroCooldown:10;powerupCooldown:50;battleCoins:3;' '' \
  >"$work/shot-premium.txt"

for size in 540x960 540x1170 720x960; do
  from_save "boosters-window-$size" "$work/shot-boosters.txt"
  shot "boosters-window-$size" "$size" 2 --scene shot_boosters
  from_save "premium-upgrades-$size" "$work/shot-premium.txt"
  shot "premium-upgrades-$size" "$size" 2 --scene shot_premium
done
