// The card pick of a bought workshop in the first location, built from the real content: the
// deal of four distinct free skins, a pick tapped through the input layer turning every card
// over, the video re-pick, the claim unlocking the workshop with the picked look, the back key
// cancelling the purchase, and the skin bookkeeping across workshops and saves.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../services/StandInAdManager.h"
#include "WorkshopWorld.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/UIStack.h"
#include "support/GameGlobals.h"
#include "workshop/LevelableStat.h"
#include "workshop/SkinCards.h"
#include "workshop/StageUpgradeScreen.h"

namespace km {
namespace {

using Skin = HeroSkinManager::HeroSkin;
using SkinClass = HeroSkinManager::HeroSkinClass;

// Buys workshops in a booted scene and follows the purchase through the card screen to a claim or
// a cancel, checking the workshop, the saved ints and the used marks on the skins. Input goes
// through the canvas mapping, so the buttons and cards must really be where they are drawn. The
// helpers depend on order: Buy deals the cards, Pick needs the pick controls open, and Reroll or a
// claim needs a card already picked. The state shared between steps is the skins' isUsed marks,
// the location's pause counter and the save, and the globals are reset around each test.
class SkinCardsTest : public test::WorkshopWorld {
protected:
    // The globals are reset before the base fixture builds on them; TearDown runs in the opposite
    // order, so the world is gone before they are reset again.
    void SetUp() override {
        test::ResetGameGlobals();
        test::WorkshopWorld::SetUp();
        // The same seed is passed to Restart in the tests that quit and come back.
        Boot(7);
    }
    void TearDown() override {
        test::WorkshopWorld::TearDown();
        test::ResetGameGlobals();
    }
    // The first location with an event system and a stand-in ad manager; `beforeStart` runs
    // before the location opens.
    void Boot(uint32_t seed, std::function<void()> beforeStart = {}) {
        // The qualified call is needed because this Boot hides the base one and would otherwise
        // call itself. An empty beforeStart tests false and is skipped.
        test::WorkshopWorld::Boot(seed, [this, beforeStart] {
            scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
            scene().CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            if (beforeStart) beforeStart();
        });
        Step(2);
        // Purchases made right after Boot start from level 10 and 1 gold, and TryPurchase is
        // expected to succeed with that.
        gm()->SetLevel(10);
        gm()->SetGold(1);
    }

    HeroSkinManager& skins() { return *HeroSkinManager::Instance(); }
    // Returns the manager's own list by reference, so SetUsed on an entry changes the marks that
    // the next deal reads.
    std::vector<Skin*>& ClassSkins(SkinClass c) { return skins().SkinsForClass(c); }
    CardSelectorScreen* screen() { return CardSelectorScreen::Instance(); }
    // Looked up in the scene on each call, because a new Boot creates another manager. Null when
    // the scene has none.
    test::StandInAdManager* ads() {
        std::vector<test::StandInAdManager*> all;
        scene().FindComponents(all);
        return all.empty() ? nullptr : all.front();
    }
    // A snapshot in the screen's order, leaving out references whose card is gone. A pick reorders
    // the cards, so an index taken before it may name another card afterwards.
    std::vector<SkinPickCard*> Cards() {
        std::vector<SkinPickCard*> out;
        for (auto& r : screen()->cards)
            if (SkinPickCard* c = r.Get()) out.push_back(c);
        return out;
    }
    // The set merges equal looks, so a size equal to the number of cards proves that no two cards
    // share one.
    std::set<Skin*> CardSkins() {
        std::set<Skin*> out;
        for (SkinPickCard* c : Cards()) out.insert(c->Skin);
        return out;
    }
    // Buys the workshop and lets the deal finish (the pick controls open after 0.5 s).
    void Buy(HeroWorkshop* w) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(w->TryPurchase());
        ASSERT_NE(screen(), nullptr) << "buying opens the card pick";
        RunSeconds(0.8);
    }
    // A tap through the input layer on the middle of a screen element.
    void Tap(GameObject* element) {
        ASSERT_NE(element, nullptr);
        auto* r = element->GetComponent<RectTransform>();
        ASSERT_NE(r, nullptr);
        Rect rect = r->rect();
        // The right-hand factor applies first: from the element's own space to the canvas, then
        // from the canvas to the screen.
        Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
        // The rect's origin need not be its centre: x = -50 with width 100 gives 0, while x = 0
        // with width 100 gives 50.
        game->Tap(map.Apply({rect.x + rect.width / 2, rect.y + rect.height / 2}));
    }
    void TapButton(const Ref<Button>& b) {
        ASSERT_NE(b.Get(), nullptr);
        Tap(b.Get()->gameObject());
    }
    // Picks a card with a tap and waits until every card has turned and the controls show.
    void Pick(SkinPickCard* card) {
        // The tap counts only while the screen is interactive, so call this after Buy or a
        // finished Reroll.
        Tap(card->gameObject());
        RunSeconds(1.5);
    }
    // Needs a picked card, since the pick-again button belongs to the controls shown after a pick.
    // The wait covers the new layout, after which the remaining cards can be picked.
    void Reroll(bool watched) {
        TapButton(screen()->rerollTap);
        ads()->Finish(watched);
        RunSeconds(3);
    }
};

TEST_F(SkinCardsTest, TheDealShowsFourDistinctFreeSkinsAndPausesTheBattle) {
    HeroWorkshop* archer = workshop(1);
    ASSERT_EQ(archer->info.heroClass, SkinClass::Archer);
    auto& list = ClassSkins(SkinClass::Archer);
    // The loop below subtracts 5 from this unsigned size, so a shorter list would wrap round to a
    // huge limit.
    ASSERT_GE(list.size(), 6u) << "six looks per class at least";
    // Two of six looks in use: the workshop's own, which goes back into the deck, and one
    // taken elsewhere; with more looks, more are taken, so that exactly four are free.
    Skin* own = archer->Skin();
    ASSERT_NE(own, nullptr);
    std::vector<Skin*> taken;
    // With 6 looks one is taken, leaving 4 besides the workshop's own; with 8, three are taken and
    // again 4 are left.
    for (Skin* s : list)
        if (s != own && !s->isUsed && taken.size() < list.size() - 5) {
            s->SetUsed(true);
            taken.push_back(s);
        }

    // Bought directly and not through Buy, whose wait would skip the moment in which taps must
    // still be ignored.
    ASSERT_TRUE(archer->TryPurchase());
    CardSelectorScreen* cards = screen();
    ASSERT_NE(cards, nullptr);
    EXPECT_TRUE(cards->isOpen);
    EXPECT_GT(location()->PauseReasons, 0) << "the battle waits for the pick";
    EXPECT_FALSE(archer->fullyWorking);
    const std::set<Skin*> dealt = CardSkins();
    EXPECT_EQ(dealt.size(), 4u) << "four different looks";
    for (Skin* s : dealt) {
        EXPECT_TRUE(s->isUsed) << "a dealt look is held by its card";
        EXPECT_EQ(std::count(taken.begin(), taken.end(), s), 0) << "a taken look is not dealt";
    }
    EXPECT_EQ(archer->Skin(), Cards().front()->Skin) << "the workshop shows the first card";

    // Taps are ignored until the cards have landed and the pick controls opened.
    Tap(Cards()[2]->gameObject());
    EXPECT_FALSE(cards->selectedCard.Get()) << "too early";
    // Just past the 0.5 s after which the controls open.
    RunSeconds(0.6);
    EXPECT_TRUE(cards->interactive);
    EXPECT_TRUE(cards->pickLayoutUI->isOpen);
}

TEST_F(SkinCardsTest, APickTurnsEveryCardOverWithThePickedOneInFront) {
    HeroWorkshop* archer = workshop(1);
    Buy(archer);
    // Held by pointer because the pick moves this card from index 2 to index 0.
    SkinPickCard* picked = Cards()[2];
    Tap(picked->gameObject());
    EXPECT_EQ(screen()->selectedCard.Get(), picked);
    EXPECT_EQ(Cards().front(), picked) << "moved to the front";
    EXPECT_EQ(archer->Skin(), picked->Skin);
    EXPECT_FALSE(screen()->interactive) << "no taps while the cards move";
    EXPECT_FALSE(picked->FaceUp());
    // The picked card is now at index 0, so index 1 is a different card and an accepted tap would
    // change the selection.
    Tap(Cards()[1]->gameObject());
    EXPECT_EQ(screen()->selectedCard.Get(), picked) << "a second tap meanwhile changes nothing";

    RunSeconds(1.5);
    for (SkinPickCard* c : Cards()) {
        const bool isPicked = c == picked;
        EXPECT_TRUE(c->FaceUp());
        EXPECT_EQ(c->selected, isPicked);
        EXPECT_EQ(c->flippedSwitch->State(), 1);
        EXPECT_TRUE(c->cover->activeSelf()) << "the face shows";
        EXPECT_EQ(c->rays->activeSelf(), isPicked) << "the glow is behind the picked card only";
        const float tint = c->cover->GetComponent<Image>()->tint().r;
        EXPECT_FLOAT_EQ(tint, isPicked ? 1.0f : 0.5f) << "cards not picked are dimmed";
        EXPECT_FALSE(c->nameDisplay->text().empty());
    }
    EXPECT_TRUE(screen()->showLayoutUI->isOpen);
    EXPECT_TRUE(screen()->rerollButton->activeSelf());
}

TEST_F(SkinCardsTest, ClaimingAfterARerollUnlocksTheWorkshopWithThatSkin) {
    HeroWorkshop* archer = workshop(1);
    Buy(archer);
    Pick(Cards()[0]);
    Skin* rerolled = Cards().front()->Skin;

    // Done by hand instead of through Reroll, to check the requested placement before the video
    // ends.
    TapButton(screen()->rerollTap);
    ASSERT_EQ(ads()->shown, std::vector<std::string>{"pick_again"});
    ads()->Finish(false);
    RunSeconds(1);
    EXPECT_EQ(Cards().size(), 4u) << "an unwatched video changes nothing";
    EXPECT_TRUE(screen()->showLayoutUI->isOpen);

    Reroll(true);
    ASSERT_EQ(Cards().size(), 3u);
    // The look can still be read after its card is discarded, as the skin belongs to the manager's
    // list and not to the card.
    EXPECT_FALSE(rerolled->isUsed) << "the discarded card's look is free again";
    EXPECT_EQ(CardSkins().count(rerolled), 0u);
    for (SkinPickCard* c : Cards()) EXPECT_FALSE(c->FaceUp()) << "face down again";
    EXPECT_TRUE(screen()->interactive);
    EXPECT_TRUE(screen()->pickLayoutUI->isOpen);

    SkinPickCard* chosen = Cards()[1];
    Skin* claimed = chosen->Skin;
    // Look and name are copied now because the claim empties the card list.
    const std::string name = chosen->nameDisplay->text();
    Pick(chosen);
    // Collected after the pick but before the claim, while the cards still exist; the claimed look
    // is taken out so that the rest can be checked for release.
    const std::set<Skin*> others = [&] {
        std::set<Skin*> s = CardSkins();
        s.erase(claimed);
        return s;
    }();
    TapButton(screen()->claimTap);
    RunSeconds(0.5);
    EXPECT_FALSE(screen()->isOpen);
    EXPECT_TRUE(Cards().empty());
    EXPECT_TRUE(archer->fullyWorking) << "the claim unlocks the workshop";
    EXPECT_EQ(archer->Bought->Level(), 1);
    EXPECT_EQ(archer->Skin(), claimed);
    // The default of -1 keeps a missing key from passing as a look with id 0.
    EXPECT_EQ(SaveHandler::GetSavedInt(archer->info.SkinKey(), -1), claimed->id);
    EXPECT_TRUE(claimed->isUsed);
    EXPECT_EQ(SaveHandler::GetSavedInt(claimed->UsedKey(), 0), 1);
    for (Skin* s : others) EXPECT_FALSE(s->isUsed) << "the looks not chosen are free";
    EXPECT_FALSE(rerolled->isUsed);
    EXPECT_EQ(location()->PauseReasons, 0) << "the battle goes on";
    ASSERT_NE(StageUnlockScreen::Instance(), nullptr);
    EXPECT_TRUE(StageUnlockScreen::Instance()->isOpen) << "the new hero is celebrated";
    EXPECT_EQ(archer->HeroName(), name);
}

TEST_F(SkinCardsTest, RerollingDownToTheLastCardPicksItAndHidesPickAgain) {
    Buy(workshop(1));
    Pick(Cards()[0]);
    // Runs with left = 3, 2 and 1 and ends at 0, before the unsigned counter could wrap.
    for (size_t left = 3; left >= 1; --left) {
        Reroll(true);
        ASSERT_EQ(Cards().size(), left);
        // A new pick is needed before the next video. With one card left the screen picks it by
        // itself, so no tap is sent.
        if (left > 1) Pick(Cards()[0]);
    }
    RunSeconds(1.5);
    EXPECT_EQ(screen()->selectedCard.Get(), Cards().front()) << "picked at once";
    EXPECT_TRUE(Cards().front()->FaceUp());
    EXPECT_TRUE(screen()->showLayoutUI->isOpen);
    EXPECT_FALSE(screen()->rerollButton->activeSelf());
    // One video for each pass of the loop: four cards down to one takes three.
    EXPECT_EQ(ads()->shown.size(), 3u);
}

TEST_F(SkinCardsTest, BackBeforeAnyPickCancelsThePurchaseAndAfterItClaims) {
    HeroWorkshop* archer = workshop(1);
    Buy(archer);
    game->PressBack();
    RunSeconds(0.5);
    EXPECT_FALSE(screen()->isOpen);
    EXPECT_EQ(archer->Bought->Level(), 0) << "no longer bought";
    // A default of -1 tells a saved 0 from a key that was not written.
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_0_1_unlock", -1), 0);
    EXPECT_FALSE(archer->fullyWorking);
    EXPECT_EQ(location()->PauseReasons, 0);
    EXPECT_TRUE(Cards().empty());
    int used = 0;
    // A bool adds 0 or 1, so the sum counts the marked looks. A dealt look that was not released
    // would push it above 1.
    for (Skin* s : ClassSkins(SkinClass::Archer)) used += s->isUsed;
    EXPECT_EQ(used, 1) << "only the waiting workshop holds a look";

    // Bought again, picked, and the back key now takes the pick.
    Buy(archer);
    Pick(Cards()[3]);
    // The pick has moved the card to the front. Its look is read before the back key closes the
    // screen and removes the cards.
    Skin* picked = Cards().front()->Skin;
    game->PressBack();
    RunSeconds(0.5);
    EXPECT_TRUE(archer->fullyWorking);
    EXPECT_EQ(archer->Skin(), picked);
}

TEST_F(SkinCardsTest, AClaimedSkinIsNotDealtAgainWhileFreeOnesRemain) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        Fresh(seed);
        // The class is changed before the location opens, so the second workshop already gets an
        // archer look when it is set up.
        Boot(seed, [this] { heroes()->workshopInfo[2].heroClass = SkinClass::Archer; });
        HeroWorkshop* first = workshop(1);
        HeroWorkshop* second = workshop(2);
        ASSERT_EQ(second->info.heroClass, SkinClass::Archer);
        EXPECT_NE(first->Skin(), second->Skin()) << "seed " << seed << ": two archer workshops";
        Buy(first);
        // Seeds 1, 2, 3 and 4 pick the cards at 1, 2, 3 and 0, so each position is tried once.
        Pick(Cards()[seed % 4]);
        TapButton(screen()->claimTap);
        // Long enough for the three-second celebration to end before the next purchase.
        RunSeconds(4);
        Skin* claimed = first->Skin();
        Buy(second);
        EXPECT_EQ(CardSkins().size(), 4u) << "seed " << seed;
        EXPECT_EQ(CardSkins().count(claimed), 0u) << "seed " << seed << ": in use by the first";
        Pick(Cards()[0]);
        TapButton(screen()->claimTap);
        RunSeconds(0.5);
        EXPECT_NE(second->Skin(), claimed) << "seed " << seed;
    }
}

TEST_F(SkinCardsTest, ASecondPurchaseDuringAPickClaimsTheOpenOne) {
    HeroWorkshop* archer = workshop(1);
    HeroWorkshop* mage = workshop(2);
    Buy(archer);
    // Read after the deal, so this is the first card's look, which the workshop shows without a
    // pick.
    Skin* shown = archer->Skin();
    Buy(mage);
    EXPECT_TRUE(archer->fullyWorking) << "not left bought and idle";
    EXPECT_EQ(archer->Skin(), shown);
    EXPECT_TRUE(shown->isUsed);
    EXPECT_EQ(screen()->target.Get(), mage);
    EXPECT_EQ(CardSkins().size(), 4u);
    // The counter went up for both purchases and down for the first claim. A 2 would mean a leaked
    // pause, a 0 a battle running behind the cards.
    EXPECT_EQ(location()->PauseReasons, 1) << "one pause for the pick that is out";
}

TEST_F(SkinCardsTest, QuittingWithTheCardsOutKeepsTheWorkshopBoughtWithItsLastLook) {
    Buy(workshop(1));
    Pick(Cards()[1]);
    // Kept as an id because the restart rebuilds the workshops; the pointer is fetched again
    // afterwards for the same reason.
    const int picked = workshop(1)->info.SkinId();
    Restart(7);
    Step(2);
    HeroWorkshop* archer = workshop(1);
    EXPECT_TRUE(archer->fullyWorking) << "bought, so it works in the next run";
    EXPECT_EQ(archer->info.SkinId(), picked);
    int used = 0;
    for (Skin* s : ClassSkins(SkinClass::Archer)) used += s->isUsed;
    EXPECT_EQ(used, 1) << "the cards' looks are free again, the workshop's is held";
    EXPECT_TRUE(archer->Skin()->isUsed);
}

TEST_F(SkinCardsTest, MarksOfClosedLocationsAreTakenBackWhenAClassRunsOut) {
    // Every archer look marked used, as workshops of earlier locations left them.
    HeroWorkshop* archer = workshop(1);
    // Includes the look the workshop itself holds, so the deal finds nothing free until it takes
    // marks back.
    for (Skin* s : ClassSkins(SkinClass::Archer)) s->SetUsed(true);
    Buy(archer);
    EXPECT_EQ(CardSkins().size(), 4u) << "the looks nothing in play holds are dealt again";
}

TEST_F(SkinCardsTest, ASavedSkinTheContentLacksFallsBackToAFreeOne) {
    std::vector<std::string> warnings;
    // The sink writes into the local list by reference, so the old sink is put back before the
    // assertions, which could leave the test early.
    auto old = Log::SetSink([&](LogLevel level, std::string_view line) {
        if (level != LogLevel::Info) warnings.emplace_back(line);
    });
    // An id with no matching look, saved before the restart so that the next run has to resolve
    // it.
    SaveHandler::SetInt(workshop(1)->info.SkinKey(), 99, true);
    SaveHandler::SetInt("skin_Archer_99", 1, true);
    Restart(7);
    Step(2);
    Log::SetSink(old);
    HeroWorkshop* archer = workshop(1);
    Skin* skin = archer->Skin();
    ASSERT_NE(skin, nullptr) << "the line has a look to build with";
    EXPECT_EQ(skin->skinClass, SkinClass::Archer);
    EXPECT_TRUE(skin->isUsed);
    EXPECT_EQ(SaveHandler::GetSavedInt(archer->info.SkinKey(), -1), skin->id) << "saved anew";
    // Matches a part of the line, so the rest of its wording may change freely.
    const bool told = std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("saved skin 99") != std::string::npos;
    });
    EXPECT_TRUE(told) << "a clear log line";
    ASSERT_TRUE(archer->TryPurchase()) << "and it can be bought as usual";
}

}  // namespace
}  // namespace km
