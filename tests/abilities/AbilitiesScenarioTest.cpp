// The abilities through the real game: the main scene booted headless from the source tree's
// content; the player buys the arrow rain early with diamonds, puts it in the primary slot,
// taps the slot to fire it and summons a superhero; the game is closed and opened again 30
// seconds later on the wall clock, with the slot showing the rest of the cooldown and the
// superhero gone, its cooldown running on.
//
// The selection screen's buttons are another screen's; its choices are made here through the
// managers' own calls, which those buttons make.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abilities/AbilityButtons.h"
#include "abilities/Powerup.h"
#include "abilities/PowerupManager.h"
#include "abilities/Superhero.h"
#include "abilities/SuperheroManager.h"
#include "battle/HeroArmy.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/Timer.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/GraphicsSwitch.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "workshop/UnlockMethod.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

class AbilitiesScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { test::InstallSourceContent(); }
    void TearDown() override {
        game.reset();
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }
    // A start of the game process on the save folder with the wall clock at `now`.
    void Open(DateTime now) {
        game.reset();
        test::ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 5;
        o.wallClock = now;
        o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/main")); };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
    }
    // Quits the way the window's close does; returns the wall clock then.
    DateTime Close() {
        const DateTime at = game->clock().now();
        game->Quit();
        game.reset();
        return at;
    }
    // A tap at the middle of the button, where the player sees it.
    void Tap(Button* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->gameObject()->activeInHierarchy()) << button->gameObject()->name();
        auto* r = button->GetComponent<RectTransform>();
        const Rect rect = r->rect();
        game->Tap((r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
                      .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2}));
    }
    void Play(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            game->AdvanceWallClock(1.0 / 60);
            game->Step();
        }
    }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(AbilitiesScenarioTest, UnlockSlotFireCloseAndReopenHalfAMinuteLater) {
    Open(DateTime::FromCivil(2026, 12, 1, 20, 0, 0));
    GameManager& gm = *GameManager::Instance();
    PowerupManager* powerups = PowerupManager::Instance();
    SuperheroManager* heroes = SuperheroManager::Instance();
    ASSERT_NE(powerups, nullptr) << "the powerups are on the main scene";
    ASSERT_NE(heroes, nullptr) << "the superheroes are on the main scene";
    ASSERT_NE(SpawnedLocation::Current(), nullptr);
    // The first start asks for consent over a paused battle; the player allows all.
    Play(1);
    if (GDPRManager* consent = GDPRManager::Instance(); consent && consent->anyScreenOpen)
        consent->AllowAll();
    Play(2);
    ASSERT_FALSE(SpawnedLocation::AnyPaused()) << "the battle runs";

    // ---- the arrow rain bought early with diamonds ----
    Powerup* rain = powerups->powerups.front().Get();
    ASSERT_NE(rain, nullptr);
    EXPECT_FALSE(rain->IsUnlocked()) << "level 1 is below its level";
    auto byDiamonds = rain->unlock->GetUnlockBy<CostUnlock>();
    ASSERT_TRUE(byDiamonds);
    gm.SetDiamonds(250);
    std::optional<bool> unlocked;
    byDiamonds->TryUnlock([&](bool ok) { unlocked = ok; });
    ASSERT_EQ(unlocked, true);
    EXPECT_EQ(gm.Diamonds(), 50);
    EXPECT_TRUE(rain->IsUnlocked());

    // ---- slotted and fired from its button ----
    powerups->SelectPowerup(rain, false, false);
    ASSERT_EQ(powerups->Primary(), rain);
    AbilityButtons* buttons = AbilityButtons::Instance();
    ASSERT_NE(buttons, nullptr);
    Play(0.5);
    Tap(buttons->primaryButton.Get());
    game->Step();
    ASSERT_TRUE(powerups->PrimaryOnCooldown()) << "the tap fired it";
    const DateTime firedAt = game->clock().now();

    // ---- the superhero summoned, then the game closed while it fights ----
    Superhero* paladin = heroes->At(heroes->IndexOfName("Paladin"));
    ASSERT_NE(paladin, nullptr);
    ASSERT_TRUE(heroes->SelectSuperhero(paladin, false));
    Tap(buttons->superheroButton.Get());
    const DateTime summonedAt = game->clock().now();
    Play(1);
    ASSERT_NE(heroes->Spawned(), nullptr);
    const DateTime closedAt = Close();

    // ---- reopened 30 s later ----
    Open(closedAt.AddSeconds(30));
    powerups = PowerupManager::Instance();
    heroes = SuperheroManager::Instance();
    ASSERT_NE(powerups, nullptr);
    ASSERT_NE(heroes, nullptr);
    rain = powerups->Primary();
    ASSERT_NE(rain, nullptr) << "the slot is saved";
    EXPECT_TRUE(rain->IsUnlocked()) << "the unlock is saved";
    Play(0.1);
    // The rest: 120 s from the tap less the time since, the 30 s closed included.
    const double rest = 120 - game->clock().now().SecondsSince(firedAt);
    EXPECT_GT(closedAt.AddSeconds(30).SecondsSince(firedAt), 30) << "the closed time counts";
    EXPECT_NEAR(rain->CurrentCooldown() * rain->CooldownNormalized(), rest, 1.0)
        << "the save keeps whole seconds";
    Timer* timer = powerups->primaryTimer.Get();
    ASSERT_NE(timer, nullptr);
    // "<mspace=0.5em>1:28</mspace>": minutes and seconds as the player reads them.
    const size_t colon = timer->text.find(':');
    ASSERT_NE(colon, std::string::npos) << timer->text;
    const int shown = std::stoi(timer->text.substr(colon - 1, 1)) * 60 +
                      std::stoi(timer->text.substr(colon + 1, 2));
    EXPECT_NEAR(shown, rest, 1.0) << "the slot shows the rest: " << timer->text;
    ASSERT_NE(powerups->primaryCover.Get(), nullptr);
    EXPECT_NEAR(powerups->primaryCover.Get()->fillAmount(), rest / 120, 0.01);

    EXPECT_EQ(heroes->Spawned(), nullptr) << "the superhero summoned before the close has left";
    EXPECT_TRUE(SpawnedLocation::Current()->heroArmy.Get() != nullptr);
    for (const auto& u : SpawnedLocation::Current()->heroArmy.Get()->units)
        EXPECT_EQ(dynamic_cast<Superhero*>(u.Get()), nullptr);
    paladin = heroes->SelectedSuperhero();
    ASSERT_NE(paladin, nullptr) << "its selection is saved";
    EXPECT_EQ(paladin->name, "Paladin");
    EXPECT_NEAR(paladin->CooldownLeft(), 300 - game->clock().now().SecondsSince(summonedAt), 1.0)
        << "its cooldown ran on from the summon while the game was closed";
    EXPECT_LE(paladin->SummonTimeLeftNormalized(), 0.0f);
    EXPECT_TRUE(heroes->HeroOnCooldown());
    EXPECT_FALSE(heroes->TrySpawnSuperhero());
}

// The booster shop's button lives in the abilities layer and the game state shows it from
// level 4; the two are joined when the game starts, so the button really appears.
TEST_F(AbilitiesScenarioTest, TheBoosterShopButtonAppearsFromLevelFour) {
    Open(DateTime::FromCivil(2026, 12, 1, 20, 0, 0));
    GameManager& gm = *GameManager::Instance();
    Play(1);
    GraphicsSwitch* look = gm.boosterButton.Get();
    ASSERT_NE(look, nullptr) << "the game state holds the shop's button";
    gm.SetLevel(3);
    Play(1);
    EXPECT_EQ(look->State(), 0) << "hidden below level 4";
    gm.SetLevel(4);
    Play(1);
    EXPECT_EQ(look->State(), 1);
}

}  // namespace
}  // namespace km
