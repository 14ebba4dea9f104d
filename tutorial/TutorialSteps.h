#pragma once
// The steps the workshop, its upgrade screen and the boosters ask the tutorial for, each
// with the buttons it points at. Every feature calls in when its own condition holds; each
// does nothing without a tutorial on the scene, and nothing for a step already finished.
// (The powerup and superhero chains belong to their screen, abilities/PowerupAndHeroScreen.)

namespace km {

class HeroWorkshop;
class StageUpgradeScreen;

namespace TutorialSteps {

// The game's first workshop, when it is set up: 15 taps each on the worker, the smith and
// the door (stage "workshop"), then, 10 s of real time later, 15 on the ground that makes
// arrows rain (stage "tap_arrows"). A chain left half-way resumes at its first open step.
void StartFirstWorkshop(HeroWorkshop& workshop);
// One tap on the first workshop's upgrade button, the hand coming from its left.
void OfferUpgrades(HeroWorkshop& workshop);
// One tap on the door of the workshop that unlocks at level 5, the hand coming from above.
void OfferUnlock(HeroWorkshop& workshop);
// Half a second after the upgrade screen shows a workshop: one tap on its damage row's buy
// button, while the screen still shows it.
void OfferDamageUpgrade(StageUpgradeScreen& screen);
// The booster button on the battle screen, then the shop's diamond speed booster, which
// that first time costs nothing (stage "booster").
void StartBoosters();

}  // namespace TutorialSteps
}  // namespace km
