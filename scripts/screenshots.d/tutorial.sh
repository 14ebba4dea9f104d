# The tutorial's first hint on a new save, at the three shapes: the hand taps on the worker's
# way in of the first workshop. The save holds only the answered consent question, which a
# first launch asks over everything (the hand waits under it until then).
answered="$work/consent-answered.txt"
printf 'SaveVersion: 2\nInitialSet:1;AllowAnalytics:1;AllowPersonalAds:1;||||' >"$work/consent-answered.plain"
"$savetool" encode "$work/consent-answered.plain" >"$answered"
for size in 540x960 540x1170 720x960; do
  mkdir -p "$work/tutorial-workshop-$size"
  cp "$answered" "$work/tutorial-workshop-$size/save.txt"
  shot "tutorial-workshop-$size" "$size" 4
done
