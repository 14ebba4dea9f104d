# The application shell: the intro a second in (before it hands over to the main screen), and
# the options window open over the main screen. The options shot starts from a save whose
# privacy consent is answered, so the first-launch consent screen stays shut.
answered="$work/consent-answered.txt"
printf 'SaveVersion: 2\nInitialSet:1;AllowAnalytics:1;AllowPersonalAds:1;||||' >"$work/consent-answered.plain"
"$savetool" encode "$work/consent-answered.plain" >"$answered"

for size in 540x960 540x1170 720x960; do
  shot "intro-$size" "$size" 1 --scene intro
  mkdir -p "$work/options-$size"
  cp "$answered" "$work/options-$size/save.txt"
  shot "options-$size" "$size" 3 --scene shot_options
done
