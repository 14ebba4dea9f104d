#pragma once
// The card pick that opens when the player buys a workshop: four face-down cards, each with a
// different free skin of the workshop's class, are dealt from the deck; the player taps one,
// all four turn over with the picked one in front, and the player either claims it (the
// workshop is unlocked with that look) or, for a rewarded video, discards the picked card and
// picks again among the rest. Before the first pick the back key cancels the purchase.
//
// The pick itself is not saved. What is (the workshop's purchase flag and skin number, the
// skins' used marks) always describes a workshop that works with the skin last given to it.

#include <memory>
#include <string>
#include <vector>

#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Ref.h"
#include "presentation/AnimateUI.h"
#include "workshop/CanvasFigure.h"
#include "workshop/HeroSkinManager.h"

namespace km {

class Button;
class GraphicsSwitch;
class HeroWorkshop;
class RectTransform;
class SpriteRenderer;
class Text;

// One dealt card. It glides between two layout points and turns over by narrowing to nothing
// and widening mirrored; its face shows the skin's hero, taunting, and its name.
class SkinPickCard : public Component {
public:
    KM_COMPONENT(SkinPickCard)
    static constexpr float kMoveTime = 0.5f;  // real seconds of a move and of a turn

    // Points into the skin manager's list, which does not change while cards are out.
    HeroSkinManager::HeroSkin* Skin = nullptr;
    std::unique_ptr<AnimateFloat> transition;  // 0 at `last`, 1 at `target`
    std::unique_ptr<AnimateFloat> flip;        // -1 face down, 1 face up
    Ref<RectTransform> target, last;

    // ---- set in content ----
    Ref<GameObject> rays;  // glow behind the picked card
    Ref<GraphicsSwitch> flippedSwitch;
    Ref<GameObject> cover;  // the face dimmed on cards not picked
    Ref<Text> nameDisplay;
    Ref<GameObject> heroRoot;
    Ref<Button> button;
    float heroScale = 2;
    // Canvas units per world unit of the figure before `heroScale` (the art's 100 px a unit).
    float pixelsPerUnit = 100;
    // ---- state ----
    bool selected = false;

    void InitWithSkin(HeroSkinManager::HeroSkin* skin);
    // selected = !cover; what lies under `cover` turns grey when covering, white otherwise.
    void Cover(bool cover);
    void AnimateToTransform(RectTransform* to);
    void AnimateFlip();
    // Destroys the card and frees its skin.
    void Discard();
    bool FaceUp() { return flip && flip->Current() > 0; }

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void ShowHero();
    void FollowFigure();
    void Place();
    CanvasFigure figureView_;
};

class CardSelectorScreen : public AnimateUI {
public:
    KM_COMPONENT(CardSelectorScreen)
    static constexpr std::string_view kTemplate = "workshop/skin_cards";
    static constexpr const char* kPlacement = "pick_again";
    static constexpr int kDeal = 4;
    static constexpr float kPickControlsAfter = 0.5f;  // real seconds after the deal
    static constexpr float kTurnAfter = 0.7f;          // after a pick
    static constexpr float kShowControlsAfter = 1.2f;  // after a pick
    static constexpr float kShuffleAfter = 1.0f;       // after a reroll
    static constexpr float kSpreadAfter = 0.5f;        // after the shuffle

    static CardSelectorScreen* Instance() { return instance_.Get(); }
    // The scene's screen, made from content on first need; null without the template.
    static CardSelectorScreen* Get(Scene& scene);

    // ---- set in content ----
    Ref<AnimateUI> pickLayoutUI, showLayoutUI;
    Ref<GameObject> rerollButton;
    Ref<Button> rerollTap, claimTap;
    // Entry n - 1 holds the n layout points (its children) used when n cards are out.
    std::vector<Ref<GameObject>> pickLayout, showLayout;
    Ref<RectTransform> middle;  // the deck
    Ref<GameObject> table;      // the cards are made under it, beside the layout points
    std::string cardTemplate;
    // ---- state ----
    std::vector<Ref<SkinPickCard>> cards;  // the picked one first after a pick
    Ref<SkinPickCard> selectedCard;
    Ref<HeroWorkshop> target;
    bool interactive = false;

    void PrepareCards(HeroWorkshop& workshop);
    void OnPick(SkinPickCard* card);
    void Reroll();
    void Claim();
    void OnBack() override;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    RectTransform* Point(const std::vector<Ref<GameObject>>& layouts, size_t count, size_t i) const;
    void GiveSkin(SkinPickCard* card);
    void CloseControls();
    void AfterReroll();
    void DiscardAll();
    void Resume();
    // Runs `f` after `seconds` of real time unless the deal has moved on by then.
    void After(float seconds, std::function<void(CardSelectorScreen&)> f);

    uint64_t deal_ = 0;    // bumped by every deal, pick, reroll and end
    bool paused_ = false;  // holds one of the location's pause reasons
    static inline Ref<CardSelectorScreen> instance_;
};

}  // namespace km
