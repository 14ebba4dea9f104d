# Rewards: the level-up, wave-won and offline bonus windows, the stage upgrade screen, the
# sponsor video halfway through its clip and coins flying to the top bar, at the three shapes.
# Sourced by scripts/screenshots (shot, $bin, $savetool, $work).
#
# Every window comes the way it comes to a player: a save with a level-up due or a three-hour
# absence, a won wave in the sandbox location, and taps through the input layer (--tap) where
# the player would tap. Every save has the privacy question answered, so the first launch's
# consent window stays away.

rewards_save() {  # name, save text after the header (printf format)
  mkdir -p "$work/$1"
  # shellcheck disable=SC2059
  printf "SaveVersion: 2\n$2" >"$work/$1.plain"
  "$savetool" encode "$work/$1.plain" >"$work/$1/save.txt"
}

# The absence is measured on the wall clock, so the stamp is three hours before the run.
rewards_left=$(date -d '3 hours ago' '+%-m/%-d/%Y %-I:%M:%S %p')
rewards_player='InitialSet:1;Level:4;|Gold:1500;|'

if ! "$bin" --help | grep -q -- '--tap'; then
  echo "screenshots: rewards: $bin has no --tap; the shots that need a tap are left as they are" >&2
fi
rewards_tap() { "$bin" --help | grep -q -- '--tap'; }

for size in 540x960 540x1170 720x960; do
  # Where the player taps, in screen pixels of each shape: the level-up window's two buttons
  # and the first workshop's upgrade button.
  case $size in
    540x960) claim=166,648 video=373,648 upgrade=478,446 ;;
    540x1170) claim=166,753 video=373,753 upgrade=478,484 ;;
    720x960) claim=222,705 video=498,705 upgrade=635,596 ;;
  esac

  rewards_save "level-up-$size" "${rewards_player}XP:1000;||"
  shot "level-up-$size" "$size" 2

  rewards_save "wave-win-$size" "${rewards_player}||"
  shot "wave-win-$size" "$size" 60 --scene shot_wave_win

  rewards_save "offline-bonus-$size" "${rewards_player}|LastPlayed:$rewards_left;|"
  shot "offline-bonus-$size" "$size" 3

  if rewards_tap; then
    rewards_save "stage-upgrade-$size" "${rewards_player}||"
    shot "stage-upgrade-$size" "$size" 3 --tap "$upgrade@2"

    rewards_save "sponsor-video-$size" "${rewards_player}XP:1000;||"
    shot "sponsor-video-$size" "$size" 9.5 --tap "$video@1.5"

    rewards_save "coins-flying-$size" "${rewards_player}XP:1000;||"
    shot "coins-flying-$size" "$size" 2.05 --tap "$claim@1.5"
  fi
done
