#include "tutorial/TutorialSteps.h"

#include <vector>

#include "abilities/BoosterManager.h"
#include "abilities/BoosterWindow.h"
#include "core/GameManager.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "presentation/GraphicsSwitch.h"
#include "tutorial/Tutorial.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"
#include "workshop/StageUpgradeScreen.h"

namespace km::TutorialSteps {

namespace {

constexpr int kWorkshopTaps = 15;
constexpr float kGroundDelay = 10;       // seconds of real time after the workshop's taps
constexpr float kDamageRowDelay = 0.5f;  // lets the upgrade screen finish opening

// The button on a switch's object or, failing that, the first one below it, inactive ones
// included (a button the switch shows only in some states).
Button* ButtonOf(const Ref<GraphicsSwitch>& graphic) {
    GraphicsSwitch* g = graphic.Get();
    return g ? g->gameObject()->GetComponentInChildren<Button>(true) : nullptr;
}

}  // namespace

void StartFirstWorkshop(HeroWorkshop& workshop) {
    Tutorial* tutorial = Tutorial::Instance();
    if (!tutorial) return;
    Ref<HeroWorkshop> w(&workshop);
    auto tapper = [w](Ref<Button> HeroWorkshop::*which) {
        return [w, which]() -> Button* {
            HeroWorkshop* h = w.Get();
            return h ? (h->*which).Get() : nullptr;
        };
    };
    std::vector<Tutorial::Step> steps;
    steps.push_back({.button = tapper(&HeroWorkshop::workerTapper),
                     .amount = kWorkshopTaps,
                     .name = "worker_boost"});
    steps.push_back({.button = tapper(&HeroWorkshop::smithTapper),
                     .amount = kWorkshopTaps,
                     .name = "smith_boost"});
    steps.push_back({.button = tapper(&HeroWorkshop::heroTapper),
                     .amount = kWorkshopTaps,
                     .name = "hero_boost",
                     .onDone = [] { Tutorial::FinishedStage("workshop"); }});
    // The ground that makes arrows rain belongs to the battle screen, found by its name.
    steps.push_back({.button = [w]() -> Button* {
                         HeroWorkshop* h = w.Get();
                         GameObject* ground =
                             h ? h->gameObject()->scene().Find("TapGround") : nullptr;
                         return ground ? ground->GetComponentInChildren<Button>(true) : nullptr;
                     },
                     .amount = kWorkshopTaps,
                     .name = "ground_tap",
                     .onDone = [] { Tutorial::FinishedStage("tap_arrows"); },
                     .delay = kGroundDelay});
    tutorial->StartChain(std::move(steps));
}

void OfferUpgrades(HeroWorkshop& workshop) {
    if (Tutorial* tutorial = Tutorial::Instance())
        tutorial->RequireTap(workshop.lvlUpButton.Get(), {-2, 0, 0}, 1, "open_upgrades");
}

void OfferUnlock(HeroWorkshop& workshop) {
    if (Tutorial* tutorial = Tutorial::Instance())
        tutorial->RequireTap(workshop.heroTapper.Get(), {0, 1, 0}, 1, "unlock_stage");
}

void OfferDamageUpgrade(StageUpgradeScreen& screen) {
    HeroWorkshop* w = screen.workshop();
    if (!Tutorial::Instance() || !w || !w->damageLevel || Tutorial::FinishedTutorial("upgrade_dmg"))
        return;
    const std::shared_ptr<LevelableStat>& damage = w->damageLevel;
    if (!damage->LevelCost || !damage->LevelCost->CanPay(damage->Level())) return;
    Utils::SetTimeout(
        [s = Ref<StageUpgradeScreen>(&screen), shown = Ref<HeroWorkshop>(w)] {
            StageUpgradeScreen* screen = s.Get();
            Tutorial* tutorial = Tutorial::Instance();
            // Closed, or moved on to another workshop, in that half second: nothing to teach.
            if (!screen || !tutorial || !screen->isOpen || !shown.Get() ||
                screen->workshop() != shown.Get())
                return;
            LevelableStatDisplay* row = screen->damageDisplay.Get();
            tutorial->RequireTap(row ? ButtonOf(row->buttonGraphics) : nullptr, 1, "upgrade_dmg");
        },
        kDamageRowDelay, false, false);
}

void StartBoosters() {
    Tutorial* tutorial = Tutorial::Instance();
    if (!tutorial) return;
    std::vector<Tutorial::Step> steps;
    steps.push_back({.button = []() -> Button* {
                         // The game state's booster button graphic when it has one, else the
                         // button the booster manager opens its shop with: the same button,
                         // which content in another template cannot point the game state at.
                         GameManager* gm = GameManager::Instance();
                         if (Button* b = gm ? ButtonOf(gm->boosterButton) : nullptr) return b;
                         BoosterManager* m = BoosterManager::Instance();
                         return m ? m->shopButton.Get() : nullptr;
                     },
                     .name = "open_boosters",
                     .displacement = {-1, 0, 0},
                     .onDone =
                         [] {
                             if (BoosterManager* m = BoosterManager::Instance())
                                 m->OneFreeBoost = true;
                         }});
    steps.push_back({.button = []() -> Button* {
                         BoosterWindow* shop = BoosterWindow::Instance();
                         return shop ? ButtonOf(shop->diamondSpeedButton) : nullptr;
                     },
                     .name = "get_booster",
                     .onDone = [] { Tutorial::FinishedStage("booster"); }});
    tutorial->StartChain(std::move(steps));
}

}  // namespace km::TutorialSteps
