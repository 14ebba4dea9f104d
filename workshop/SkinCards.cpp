/*
 * Runs the skin pick that follows the purchase of a hero workshop. PrepareCards deals cards face
 * down, OnPick brings one to the front and turns them all, Reroll trades the picked card for a
 * video and deals the rest again, and Claim unlocks the workshop. GiveSkin writes a card's skin
 * into the workshop at the deal, the pick and the reroll, so an early end still leaves it with a
 * look. Delayed steps go through After and lapse once deal_ has moved on, which is why each change
 * of stage raises that counter first. Cards only animate themselves between layout points and
 * report taps to the screen.
 */
#include "workshop/SkinCards.h"

#include <algorithm>
#include <cmath>

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/animation/Animator.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/Shadow.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/StageUpgradeScreen.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(SkinPickCard);
KM_REGISTER_COMPONENT(CardSelectorScreen);

namespace {

constexpr Color kCovered{0.5f, 0.5f, 0.5f, 1};
constexpr Color kUncovered{1, 1, 1, 1};

// The turn of `from` towards `to` by the share t, the short way round.
float TurnTowards(float from, float to, float t) {
    // From 350 to 10 the raw difference is -340, which becomes 20, so half way gives 360, the same
    // direction as 0. The result is not wrapped back into a fixed range.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return from + d * t;
}

bool IsOpen(const Ref<AnimateUI>& panel) {
    const AnimateUI* p = panel.Get();
    return p && p->isOpen;
}

void Close(const Ref<AnimateUI>& panel) {
    if (AnimateUI* p = panel.Get()) p->CloseUI();
}

}  // namespace

// ---------------- one card ----------------

void SkinPickCard::Visit(FieldVisitor& v) {
    v.Field("rays", rays);
    v.Field("flippedSwitch", flippedSwitch);
    v.Field("cover", cover);
    v.Field("nameDisplay", nameDisplay);
    v.Field("heroRoot", heroRoot);
    v.Field("button", button);
    v.Field("heroScale", heroScale);
    v.Field("pixelsPerUnit", pixelsPerUnit);
}

// A card starts with its move finished (1) and face down (-1). The button finds the screen at tap
// time through Instance, so the card needs no pointer to its owner.
void SkinPickCard::Awake() {
    transition = std::make_unique<AnimateFloat>(1, kMoveTime, false);
    flip = std::make_unique<AnimateFloat>(-1, kMoveTime, false);
    if (Button* b = button.Get())
        b->onClick.AddListener([self = Ref<SkinPickCard>(this)] {
            SkinPickCard* card = self.Get();
            CardSelectorScreen* screen = CardSelectorScreen::Instance();
            if (card && screen) screen->OnPick(card);
        });
}

// Fresh animations put the card face down again whatever it did before. A null skin is accepted:
// the card then shows no hero, and GiveSkin passes it over.
void SkinPickCard::InitWithSkin(HeroSkinManager::HeroSkin* skin) {
    Skin = skin;
    transition = std::make_unique<AnimateFloat>(1, kMoveTime, false);
    flip = std::make_unique<AnimateFloat>(-1, kMoveTime, false);
    ShowHero();
}

// Instantiates the whole hero, moves only its visible figure under heroRoot and destroys the rest.
// The name, the armour and the pose are taken from the hero first, while its parts are still
// together.
void SkinPickCard::ShowHero() {
    GameObject* root = heroRoot.Get();
    if (!Skin || !root) return;
    Scene& scene = gameObject()->scene();
    GameObject* hero = ContentLibrary::Get().Instantiate(scene, Skin->heroPrefab, {}, {}, nullptr);
    Entity* e = hero ? hero->GetComponent<Entity>() : nullptr;
    GameObject* visual = nullptr;
    if (Text* t = nameDisplay.Get()) t->SetText(e ? e->name : std::string());
    if (e) {
        e->ShowArmor(true);
        // The battle runs at a hundredth of its speed under the pick; the hero does not.
        std::vector<Animator*> animators;
        hero->GetComponentsInChildren(animators, true);
        for (Animator* a : animators) a->SetUpdateMode(Animator::UpdateMode::UnscaledTime);
        if (EntityBody* body = e->body.Get()) body->RenderTaunt();
        // The shadow's object is preferred as the figure; the main animator's object serves when
        // there is no shadow. Inactive children are searched too.
        if (auto* shadow = hero->GetComponentInChildren<Shadow>(true))
            visual = shadow->gameObject();
        if (!visual)
            if (EntityBody* body = e->body.Get())
                if (Animator* a = body->MainAnimator()) visual = a->gameObject();
    }
    // The figure must be a different object from the hero's root, because the root is destroyed
    // below and would take the figure with it. For the same reason the figure is moved to its new
    // parent before that.
    if (visual && visual != hero) {
        visual->transform().SetParent(&root->transform(), false);
        visual->transform().SetLocalPosition({});
        visual->transform().SetLocalScale({heroScale, heroScale, heroScale});
        figureView_.Show(*visual, *root, gameObject()->layer());
        FollowFigure();
    } else {
        Log::Warning("skin card: hero template '" + Skin->heroPrefab + "' has no figure to show");
    }
    // The rest of the hero takes no part in the battle. Destroyed at the end of the frame:
    // the deal goes on looking through the scene's components meanwhile.
    if (hero) {
        hero->SetActive(false);
        scene.Destroy(hero);
    }
}

void SkinPickCard::FollowFigure() {
    figureView_.Follow(pixelsPerUnit * heroScale);
}

// Also decides selected, even when the card has no face to tint: an uncovered card counts as the
// picked one, and Update lights its rays from that.
void SkinPickCard::Cover(bool covering) {
    selected = !covering;
    GameObject* face = cover.Get();
    if (!face) return;
    const Color tint = covering ? kCovered : kUncovered;
    std::vector<Graphic*> graphics;
    face->GetComponentsInChildren(graphics, true);
    for (Graphic* g : graphics) g->SetTint(tint);
    std::vector<SpriteRenderer*> sprites;
    face->GetComponentsInChildren(sprites, true);
    for (SpriteRenderer* s : sprites) s->SetColor(tint);
}

// The move starts at the previous target, not at the card's present position. The first call has
// no previous target, so the card stands at its destination at once; PrepareCards uses that to
// choose a starting point.
void SkinPickCard::AnimateToTransform(RectTransform* to) {
    last = target.Get() ? target : Ref<RectTransform>(to);
    target = Ref<RectTransform>(to);
    transition->SetInstant(0);
    transition->Set(1, true);
}

void SkinPickCard::AnimateFlip() {
    // Negates the target rather than the current value, so a call in the middle of a turn sends
    // the card back to the side it came from.
    flip->Set(-flip->Target(), true);
}

// Releases the skin's used mark and clears the pointer, so a second call cannot release a mark
// that someone else has set meanwhile. The object itself lives until the end of the frame.
void SkinPickCard::Discard() {
    if (Skin) Skin->SetUsed(false);
    Skin = nullptr;
    gameObject()->scene().Destroy(gameObject());
}

// Reads both end points every frame, so a card follows a layout that moves or resizes. With t at
// 0.25 the position is three quarters of the old point plus one quarter of the new. Without a
// target the card stays where it is.
void SkinPickCard::Place() {
    RectTransform* self = GetComponent<RectTransform>();
    RectTransform* to = target.Get();
    if (!self || !to) return;
    RectTransform* from = last.Get() ? last.Get() : to;
    const float t = transition->Current();
    const float f = flip->Current();
    self->SetAnchoredPosition(from->anchoredPosition() * (1 - t) + to->anchoredPosition() * t);
    const float turn = TurnTowards(from->transform().localRotation().EulerAngles().z,
                                   to->transform().localRotation().EulerAngles().z, t);
    transform().SetLocalRotation(Quaternion::Euler(0, 0, turn));
    Vector3 scale = Vector3::Lerp(from->transform().localScale(), to->transform().localScale(), t);
    // The flip value scales the width: -1 is mirrored, 0 is edge-on and 1 is face up, which makes
    // the sign change look like a turn.
    scale.x *= f;
    transform().SetLocalScale(scale);
}

void SkinPickCard::Update() {
    Place();
    const bool faceUp = FaceUp();
    if (GraphicsSwitch* s = flippedSwitch.Get()) s->SetState(faceUp ? 1 : 0);
    // Rays need both conditions, so the picked card does not light up before it has turned. The
    // comparison avoids setting an unchanged state every frame.
    if (GameObject* r = rays.Get(); r && r->activeSelf() != (selected && faceUp))
        r->SetActive(selected && faceUp);
    FollowFigure();
}

// ---------------- the screen ----------------

void CardSelectorScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("pickLayoutUI", pickLayoutUI);
    v.Field("showLayoutUI", showLayoutUI);
    v.Field("rerollButton", rerollButton);
    v.Field("rerollTap", rerollTap);
    v.Field("claimTap", claimTap);
    v.Field("pickLayout", pickLayout);
    v.Field("showLayout", showLayout);
    v.Field("middle", middle);
    v.Field("table", table);
    v.TemplateField("cardTemplate", cardTemplate);
}

// Returns the existing screen or builds one from the template under the Windows canvas, creating
// that canvas when needed. The result is null when the template is absent or lacks the component,
// so callers must check it.
CardSelectorScreen* CardSelectorScreen::Get(Scene& scene) {
    if (CardSelectorScreen* s = Instance()) return s;
    if (!ContentLibrary::Get().HasTemplate(kTemplate)) return nullptr;
    GameObject* layer = scene.Find("Windows");
    if (!layer || !layer->GetComponent<Canvas>()) {
        layer = scene.CreateObject("Windows");
        layer->AddComponent<Canvas>();
    }
    GameObject* g = ContentLibrary::Get().Instantiate(scene, kTemplate, {}, {}, layer);
    CardSelectorScreen* screen = g ? g->GetComponent<CardSelectorScreen>() : nullptr;
    if (!screen) {
        Log::Error("window template '" + std::string(kTemplate) + "' has no CardSelectorScreen");
        if (g) scene.Destroy(g);
    }
    return screen;
}

void CardSelectorScreen::Awake() {
    if (CardSelectorScreen* other = instance_.Get(); other && other != this)
        Log::Warning("a second card pick screen: the last one made serves");
    instance_ = Ref<CardSelectorScreen>(this);
    Ref<CardSelectorScreen> self(this);
    if (Button* b = rerollTap.Get())
        b->onClick.AddListener([self] {
            if (CardSelectorScreen* s = self.Get()) s->Reroll();
        });
    if (Button* b = claimTap.Get())
        b->onClick.AddListener([self] {
            // The interactive check sits here and not in Claim, because PrepareCards and OnBack
            // also call Claim at moments when taps are not accepted.
            if (CardSelectorScreen* s = self.Get(); s && s->interactive) s->Claim();
        });
}

void CardSelectorScreen::OnDestroy() {
    // Only the registered screen clears the registration, so destroying an older one leaves a
    // newer one reachable.
    if (instance_ == this) instance_.Reset();
    AnimateUI::OnDestroy();
}

// Quitting with the cards out keeps the workshop bought with the skin last given to it: the
// next run starts it working with that look (its used mark is set again here, since the
// cards' marks are released with them).
void CardSelectorScreen::OnApplicationQuit() {
    if (cards.empty()) return;
    DiscardAll();
    if (HeroWorkshop* w = target.Get())
        if (HeroSkinManager::HeroSkin* s = w->Skin()) s->SetUsed(true);
}

// Entry count - 1 of the layouts is the arrangement for that many cards, and its child i is the
// place of card i: for two cards the first place is child 0 of layouts[1]. The middle serves when
// there is no such arrangement or place.
RectTransform* CardSelectorScreen::Point(const std::vector<Ref<GameObject>>& layouts, size_t count,
                                         size_t i) const {
    if (count == 0 || count > layouts.size()) return middle.Get();
    GameObject* layout = layouts[count - 1].Get();
    if (!layout || i >= layout->children().size()) return middle.Get();
    return layout->children()[i]->GetComponent<RectTransform>();
}

// Remembers the deal number at the time of the call and runs f only if it is unchanged. Raising
// deal_ therefore cancels every step still waiting, without keeping their handles.
void CardSelectorScreen::After(float seconds, std::function<void(CardSelectorScreen&)> f) {
    Utils::SetTimeout(
        [self = Ref<CardSelectorScreen>(this), deal = deal_, f = std::move(f)] {
            if (CardSelectorScreen* s = self.Get(); s && s->deal_ == deal) f(*s);
        },
        seconds, false, false);
}

// Needs target to be set already. A card without a skin changes nothing, so the workshop keeps the
// one it had.
void CardSelectorScreen::GiveSkin(SkinPickCard* card) {
    HeroWorkshop* w = target.Get();
    if (!w || !card || !card->Skin) return;
    w->info.SetSkinId(card->Skin->id);
    w->UpdateSlotCoords();
}

void CardSelectorScreen::CloseControls() {
    Close(pickLayoutUI);
    Close(showLayoutUI);
}

void CardSelectorScreen::PrepareCards(HeroWorkshop& workshop) {
    // Another workshop bought while a pick is out (by code: the screen takes every tap) is
    // not left bought and idle: its pick is claimed as it stands.
    if (HeroWorkshop* pending = target.Get(); pending && pending != &workshop && !cards.empty()) {
        Log::Info("card pick: another workshop was bought meanwhile; the open pick is claimed");
        Claim();
    }
    ++deal_;
    DiscardAll();
    // The location is closed once however many deals follow each other; paused_ pairs that one
    // SoftClose with the one SoftOpen in Resume.
    if (!paused_)
        if (SpawnedLocation* loc = SpawnedLocation::Current()) {
            loc->SoftClose();
            paused_ = true;
        }
    // Gives up the workshop's own mark before skins are drawn, as DiscardAll did for the old
    // cards.
    if (HeroSkinManager::HeroSkin* s = workshop.Skin()) s->SetUsed(false);
    OpenInStack();
    CloseControls();
    // Set after the old pick was claimed, since Claim works on target and clears it, and before
    // GiveSkin below needs it.
    target = Ref<HeroWorkshop>(&workshop);
    interactive = false;
    selectedCard.Reset();

    HeroSkinManager* skins = HeroSkinManager::Instance();
    GameObject* under = table.Get() ? table.Get() : gameObject();
    for (int i = 0; i < kDeal; ++i) {
        GameObject* g =
            ContentLibrary::Get().Instantiate(gameObject()->scene(), cardTemplate, {}, {}, under);
        SkinPickCard* card = g ? g->GetComponent<SkinPickCard>() : nullptr;
        if (!card) {
            Log::Error("card pick: card template '" + cardTemplate + "' has no SkinPickCard");
            if (g) gameObject()->scene().Destroy(g);
            break;
        }
        card->InitWithSkin(skins ? skins->GetAvalible(workshop.info.heroClass) : nullptr);
        // Two moves in a row: the first makes the middle the starting point, the second sends the
        // card from there to its place in the row.
        card->AnimateToTransform(middle.Get());
        card->AnimateToTransform(Point(pickLayout, kDeal, static_cast<size_t>(i)));
        cards.push_back(Ref<SkinPickCard>(card));
    }
    // The first card's skin serves until the player picks, so quitting now still leaves a look
    // from this deal.
    if (!cards.empty()) GiveSkin(cards.front().Get());
    After(kPickControlsAfter, [](CardSelectorScreen& s) {
        if (AnimateUI* p = s.pickLayoutUI.Get()) p->OpenUI();
        s.interactive = true;
    });
}

void CardSelectorScreen::OnPick(SkinPickCard* card) {
    // A tap counts only while the pick controls are open, which also keeps a second tap from
    // changing a pick already made.
    if (!interactive || !IsOpen(pickLayoutUI) || !card) return;
    auto at = std::find_if(cards.begin(), cards.end(),
                           [card](const Ref<SkinPickCard>& c) { return c.Get() == card; });
    if (at == cards.end()) return;
    ++deal_;
    Close(pickLayoutUI);
    interactive = false;
    GiveSkin(card);
    // Moves the picked card to the front and keeps the order of the others: picking C from A, B, C
    // gives C, A, B. The picked card so gets the first place of the show layout.
    std::rotate(cards.begin(), at, at + 1);
    selectedCard = Ref<SkinPickCard>(card);
    for (size_t i = 0; i < cards.size(); ++i)
        if (SkinPickCard* c = cards[i].Get()) {
            c->AnimateToTransform(Point(showLayout, cards.size(), i));
            c->Cover(c != card);
        }
    // All cards turn, not just the picked one, so the player also sees the skins passed over,
    // darkened by Cover.
    After(kTurnAfter, [](CardSelectorScreen& s) {
        for (auto& r : s.cards)
            if (SkinPickCard* c = r.Get()) c->AnimateFlip();
    });
    After(kShowControlsAfter, [](CardSelectorScreen& s) {
        s.interactive = true;
        if (AnimateUI* p = s.showLayoutUI.Get()) p->OpenUI();
        // A reroll gives up the picked card, so it is offered only when another card would remain.
        if (GameObject* b = s.rerollButton.Get()) b->SetActive(s.cards.size() > 1);
    });
}

// Repeats the conditions under which the button is offered, since a tap may arrive while the
// screen is changing stage. The pick changes only once the video has been watched.
void CardSelectorScreen::Reroll() {
    if (GameUtils::IsWatchingAd() || !interactive || !IsOpen(showLayoutUI) || cards.size() < 2)
        return;
    GameUtils::DisplayAd(kPlacement, [self = Ref<CardSelectorScreen>(this), deal = deal_](bool ok) {
        CardSelectorScreen* s = self.Get();
        // A video that ends after the pick has moved on (claimed, cancelled) changes nothing.
        if (ok && s && s->deal_ == deal) s->AfterReroll();
    });
}

void CardSelectorScreen::AfterReroll() {
    ++deal_;
    Close(showLayoutUI);
    interactive = false;
    if (SkinPickCard* picked = selectedCard.Get()) {
        // Leaves the list before it is discarded, so later passes over cards do not meet a card on
        // its way out.
        std::erase_if(cards, [picked](const Ref<SkinPickCard>& c) { return c.Get() == picked; });
        picked->Discard();
    }
    selectedCard.Reset();
    // The workshop still carried the discarded card's skin; it gets a remaining one now, before
    // the player picks again.
    if (!cards.empty()) GiveSkin(cards.front().Get());
    for (auto& r : cards)
        if (SkinPickCard* c = r.Get()) {
            c->AnimateToTransform(middle.Get());
            c->Cover(false);
            // Cover(false) restores the tint but also marks the card as picked, so the mark is
            // taken back here.
            c->selected = false;
            if (c->FaceUp()) c->AnimateFlip();
        }
    After(kShuffleAfter, [](CardSelectorScreen& s) {
        // Shuffles only the order in the list, from the last place down. Nothing moves yet: the
        // cards lie together in the middle, and the new order shows when they spread out.
        for (size_t i = s.cards.size(); i > 1; --i)
            std::swap(s.cards[i - 1],
                      s.cards[static_cast<size_t>(Random::Range(0, static_cast<int>(i)))]);
        s.After(kSpreadAfter, [](CardSelectorScreen& s2) {
            for (size_t i = 0; i < s2.cards.size(); ++i)
                if (SkinPickCard* c = s2.cards[i].Get())
                    c->AnimateToTransform(s2.Point(s2.pickLayout, s2.cards.size(), i));
        });
        if (s.cards.size() > 1) {
            s.After(kShuffleAfter, [](CardSelectorScreen& s2) {
                s2.interactive = true;
                if (AnimateUI* p = s2.pickLayoutUI.Get()) p->OpenUI();
            });
        } else {
            s.interactive = true;
            if (AnimateUI* p = s.pickLayoutUI.Get()) p->OpenUI();
            // A single remaining card is picked for the player. OnPick demands an interactive
            // screen and open pick controls, hence the two lines before. It also raises deal_,
            // which cancels the spread queued above, so the card goes straight to the show layout.
            if (!s.cards.empty()) s.OnPick(s.cards.front().Get());
        }
    });
}

// An empty list is what tells the other methods that no pick is out, so it is cleared even though
// the card objects last until the end of the frame.
void CardSelectorScreen::DiscardAll() {
    for (auto& r : cards)
        if (SkinPickCard* c = r.Get()) c->Discard();
    cards.clear();
    selectedCard.Reset();
}

void CardSelectorScreen::Resume() {
    if (!paused_) return;
    paused_ = false;
    if (SpawnedLocation* loc = SpawnedLocation::Current()) loc->SoftOpen();
}

void CardSelectorScreen::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    ++deal_;
    // More than one card means a reroll was still possible and was passed up. The count has to be
    // read before DiscardAll empties the list.
    if (cards.size() > 1) EventsManager::IgnoreRewarded(kPlacement);
    DiscardAll();
    interactive = false;
    Resume();
    StackBack();
    HeroWorkshop* w = target.Get();
    // The skin needs no handling here: GiveSkin wrote it at the deal, the pick or the reroll.
    // Claim only unlocks the workshop and celebrates.
    if (w) w->OnUnlock();
    if (w)
        if (StageUnlockScreen* celebration = StageUnlockScreen::Get(gameObject()->scene()))
            celebration->OpenForStage(*w);
    CloseControls();
    if (w) EventsManager::GameUnlockHero();
    target.Reset();
}

void CardSelectorScreen::OnBack() {
    if (!isOpen) return;
    // While the pick controls are closed, whether during the deal, the turn or the shown result,
    // back claims with the skin last given.
    if (!IsOpen(pickLayoutUI)) {
        Claim();
        return;
    }
    // After a reroll fewer cards are left than were dealt, and back then does nothing: skins have
    // been seen, so the purchase can no longer be undone.
    if (cards.size() != static_cast<size_t>(kDeal)) return;
    // Nothing picked yet: the purchase is undone and the workshop waits, locked, with the
    // look it was connected with.
    ++deal_;
    DiscardAll();
    interactive = false;
    StackBack();
    Resume();
    CloseControls();
    if (HeroWorkshop* w = target.Get()) {
        if (HeroSkinManager::HeroSkin* s = w->Skin()) s->SetUsed(true);
        // Takes off the one level the purchase added, never going below 0.
        if (w->Bought) w->Bought->SetLevel(std::max(0, w->Bought->Level() - 1));
    }
    target.Reset();
}

}  // namespace km
