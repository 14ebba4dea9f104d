# The battle with the fire rain falling on the enemies and the paladin just summoned among the
# heroes, at the three shapes. The save has the privacy question answered, the fire rain in
# the first slot and the paladin selected; the location was open before, so it opens
# fast-forwarded with both sides in the field; the shot scene fires the rain and summons.
# shellcheck shell=bash
abilities_battle_plain="$work/abilities-battle.plain"
printf 'SaveVersion: 2\nInitialSet:1;Level:12;Diamonds:120;SelectedPowerup1:3;sh_index:0;loc_0_wasOpen:1;SolidersEverSpawned:12;||||' \
  >"$abilities_battle_plain"
"$savetool" encode "$abilities_battle_plain" >"$work/abilities-battle.txt"
for size in 540x960 540x1170 720x960; do
  mkdir -p "$work/abilities-battle-$size"
  cp "$work/abilities-battle.txt" "$work/abilities-battle-$size/save.txt"
  shot "abilities-battle-$size" "$size" 3.2 --scene shot_battle_abilities
done
