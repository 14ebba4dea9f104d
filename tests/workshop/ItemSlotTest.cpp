// A rack or crate slot's flights, and a timer ring's flash.

#include <gtest/gtest.h>

#include "EconomyWorld.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "workshop/ItemSlot.h"
#include "workshop/StageTimer.h"

namespace km {
namespace {

// The start stands at x = 0, the slot at 2 and the end at 4 and two units up, so an item's
// position alone tells which leg it is flying and how far it has come.
class ItemSlotTest : public test::EconomyWorld {
protected:
    ItemSlot* slot = nullptr;
    GameObject *lock = nullptr, *start = nullptr, *end = nullptr;
    void SetUp() override {
        EconomyWorld::SetUp();
        Scene& s = game->scene();
        start = s.CreateObject("From");
        start->transform().SetPosition({0, 0, 0});
        end = s.CreateObject("Hand");
        end->transform().SetPosition({4, 2, 0});
        GameObject* g = s.CreateObject("Slot");
        g->transform().SetPosition({2, 0, 0});
        lock = s.CreateObject("Lock", g);
        slot = g->AddComponent<ItemSlot>();
        slot->slotLock = lock;
        slot->Awake();  // the lock was set after the component woke
    }
    GameObject* Item() { return game->scene().CreateObject("Sword"); }
    // Adding 0.5 before the cast rounds to the nearest frame at 60 a second, so 0.05 s gives 3
    // frames even if the product falls just short of 3.
    void Seconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(ItemSlotTest, DeliveryIsReservedUntilItLands) {
    GameObject* item = Item();
    slot->Recieve(start, item);
    EXPECT_FALSE(slot->Empty());
    EXPECT_TRUE(slot->reserved);
    EXPECT_FALSE(slot->ItemAvalible());
    Seconds(0.2);
    // The flight from x = 0 to 2 takes about 0.4 s, so x is near 1 after 0.2 s and the item has
    // landed by 0.5 s.
    EXPECT_NEAR(item->transform().position().x, 1, 0.15) << "half way after half the flight";
    Seconds(0.3);
    EXPECT_FALSE(slot->reserved);
    EXPECT_TRUE(slot->ItemAvalible());
    EXPECT_NEAR(item->transform().position().x, 2, 1e-4) << "resting at the holder";
    slot->SetLocked(true);
    EXPECT_TRUE(lock->activeSelf());
    EXPECT_FALSE(slot->ItemAvalible()) << "a locked slot offers nothing";
}

TEST_F(ItemSlotTest, PickUpRunsItsActionOnceAndEmptiesTheSlot) {
    GameObject* item = Item();
    slot->Recieve(start, item);
    Seconds(0.5);
    int taken = 0;
    // The Ref tells whether the slot destroyed the item at the hand; the bare pointer could not.
    Ref<GameObject> ref(item);
    slot->Take(end, [&taken] { ++taken; });
    Seconds(0.2);
    EXPECT_EQ(taken, 0);
    EXPECT_GT(item->transform().position().y, 0.5f) << "flying to the hand";
    Seconds(0.5);
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(slot->Empty());
    EXPECT_EQ(ref.Get(), nullptr);
    Seconds(0.5);
    EXPECT_EQ(taken, 1);
}

TEST_F(ItemSlotTest, ItemWhoseStartIsGoneFollowsTheEnd) {
    GameObject* item = Item();
    slot->Recieve(start, item);
    game->scene().Destroy(start);
    // 0.1 s is about a quarter of the flight, so an item still flying from its start would be near
    // x = 0.5 and not at 2.
    Seconds(0.1);
    EXPECT_NEAR(item->transform().position().x, 2, 1e-4);
}

TEST_F(ItemSlotTest, RingFlashesOnATapAndFillsAsTold) {
    Scene& s = game->scene();
    GameObject* ring = s.CreateObject("Ring");
    ring->AddComponent<RectTransform>();
    GameObject* fill = s.CreateObject("Fill", ring);
    auto* fillImage = fill->AddComponent<Image>();
    GameObject* white = s.CreateObject("White", ring);
    auto* whiteImage = white->AddComponent<Image>();
    // Waking is held back until filler and whiteRing are set, so that the timer does not wake with
    // both still null.
    s.SuspendAwake();
    auto* timer = ring->AddComponent<StageTimer>();
    timer->filler = fillImage;
    timer->whiteRing = whiteImage;
    s.ResumeAwake();
    timer->SetCurrent(1.4f, false);
    EXPECT_FLOAT_EQ(fillImage->fillAmount(), 1);
    timer->SetCurrent(0.25f, true);
    EXPECT_FLOAT_EQ(timer->Fill(), 0.25f);

    timer->Tap();
    // The flash is short: three frames after the tap it is near its peak, and by 0.25 s the ring
    // is back at rest.
    Seconds(0.05);
    EXPECT_GT(whiteImage->color().a, 0.9f);
    EXPECT_GT(ring->transform().localScale().x, 1.45f);
    Seconds(0.2);
    EXPECT_LT(whiteImage->color().a, 0.01f);
    EXPECT_NEAR(ring->transform().localScale().x, 1, 0.01);
}

}  // namespace
}  // namespace km
