#pragma once
// The ability panel: the sheet that opens over the battle screen's three ability buttons and
// holds two selectors, the powerups (two cards a page) and the superheroes (one card a page).
// On their cards the player unlocks a powerup or superhero (diamonds or videos), puts a
// powerup into the slot being edited, selects the superhero and buys its damage bonus.
//
// The screens keep only view state (the page shown, the slot edited, whether pages may be
// turned); slots, selection, unlocks, seen flags and cooldowns live with the powerup and
// superhero managers. The battle-screen buttons (AbilityButtons.h) send their taps here.
//
// A page turn swaps the two page panels of a selector (`mainUI` and `prevUI`): the old one
// swipes out while the other, refilled with the next page, swipes in.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "presentation/AnimateUI.h"

namespace km {

class Button;
class DotSelector;
class GraphicsSwitch;
class Image;
class Powerup;
class PowerupManager;
class RectTransform;
class Superhero;
class SuperheroManager;
class Text;
class Timer;
class UIPulse;

// One card of a powerup page.
class PowerupDisplayer : public Component {
public:
    KM_COMPONENT(PowerupDisplayer)

    // What each of the card's buttons asks for.
    enum class UnlockButtonType { Ad = 0, Diamond = 1, Select = 2, Cooldown = 3, Selected = 4 };

    // buttonSwitch states.
    static constexpr int kCanSelect = 0;
    static constexpr int kInSlot = 1;
    static constexpr int kCooling = 2;
    static constexpr int kLocked = 3;
    static constexpr int kLockedByLevel = 4;

    // ---- set in content ----
    Ref<Text> nameDisplay, dmgText, abilityText, levelText;
    Ref<Image> icon;
    Ref<GraphicsSwitch> isUnlocked;                   // 1 unlocked, 0 locked
    Ref<GraphicsSwitch> buttonSwitch;                 // the states above
    Ref<GraphicsSwitch> canWithAds, canWithDiamonds;  // 1 when that way can unlock now
    Ref<GameObject> adsButton, diamondsButton;        // each with a Button and a label
    Ref<Text> adsText, diamondsText;                  // the price on those buttons
    Ref<Button> selectButton;                         // on the card: puts it into the slot
    Ref<GameObject> newPulser;                        // the "new" marker

    // ---- state ----
    Ref<Powerup> Shown;

    // `visible`: the player sees the page now, so a "new" marker may show and the powerup
    // counts as seen.
    void ShowPowerup(Powerup* powerup, bool visible);
    void OnClick(UnlockButtonType buttonType);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
};

// The card of a superhero page.
class HeroDisplayer : public Component {
public:
    KM_COMPONENT(HeroDisplayer)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    // buttonSwitch states.
    static constexpr int kCanSelect = 0;
    static constexpr int kSelected = 1;
    static constexpr int kCooling = 2;
    static constexpr int kLocked = 3;
    // powerupSwitch states.
    static constexpr int kBonusUnaffordable = 0;
    static constexpr int kBonusForDiamonds = 1;
    static constexpr int kBonusForAds = 2;
    static constexpr int kBonusRunning = 3;

    // ---- set in content ----
    Ref<Image> icon, abilityIcon;
    Ref<Text> dmgText, abilityText, nameText, onLevelText, powerupCostText, powerupDescText;
    Ref<GraphicsSwitch> mainSwitch;      // 0 locked, 1 unlocked
    Ref<GraphicsSwitch> buttonSwitch;    // the states above
    Ref<GraphicsSwitch> powerupSwitch;   // the bonus states above
    Ref<GraphicsSwitch> diamondsSwitch;  // 1 when the diamond unlock can be paid now
    Ref<GameObject> adsSwitch;           // the video unlock button, hidden without one
    Ref<Text> adsText, diamondsText;     // their second labels: the price
    Ref<Timer> timer;                    // the bonus length, or what is left of it
    Ref<Image> powerupTimer;             // the bar of the running bonus, filled by what is left
    Ref<GameObject> newPulser;
    Ref<Button> selectButton, powerupButton, adsButton, diamondsButton;
    std::string unlockOnText = "<size=60%>UNLOCK ON\n</size>";

    // ---- state ----
    Ref<Superhero> shown;
    bool powerupWasRunning = false;

    void ShowHero(Superhero* h, bool visible);
    // Selects an unlocked superhero, or unlocks (and selects) one that can be unlocked now.
    void OnClick();
    void ClickPowerup();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void Redraw();
};

// What both selectors share: the two page panels that swap on a turn, the page dots and the
// arrows that turn the pages.
class PagedSelector : public AnimateUI {
public:
    // ---- set in content ----
    Ref<AnimateUI> mainUI, prevUI;
    Ref<DotSelector> dots;
    Ref<Button> rightButton, leftButton;

    void RightTap() { TurnPage(1); }
    void LeftTap() { TurnPage(-1); }

    void Visit(FieldVisitor& v) override;
    void Awake() override;

protected:
    virtual void TurnPage(int step) = 0;
    // Swipes the shown page out and the spare in, which then is the shown one; false while
    // the last turn still moves.
    bool SwipePages(int step);
};

// The powerup pages, two PowerupDisplayers each. The two slot buttons on the battle screen tap
// through here.
class PowerupSelectorScreen : public PagedSelector {
public:
    KM_COMPONENT(PowerupSelectorScreen)

    static PowerupSelectorScreen* Instance() { return instance_.Get(); }
    static constexpr const char* kCanScrollKey = "CanScrollPowerups";

    // ---- found at start: the battle screen's slot buttons ----
    Ref<Image> primaryIcon, secondaryIcon;
    Ref<GraphicsSwitch> primarySwitch, secondarySwitch;

    // ---- state ----
    bool isSecondary = false;  // which slot the panel edits
    int selectedPage = 0;

    static bool CanScrollPoweruops();
    static void SetCanScrollPoweruops(bool can);
    // Two powerups a page; an odd last powerup is never shown.
    int PageCount() const;

    void OnTapPrimary();
    void OnTapSecondary();
    void RefreshMainPage(bool visible);
    // The card of the page shown at `index` (0 or 1), or null.
    PowerupDisplayer* Card(int index) const;

    void OpenUI() override;
    void CloseUI() override;
    void Awake() override;
    void Start() override;
    void Update() override;

protected:
    void TurnPage(int step) override;

private:
    void OnTapSlot(bool secondary);
    // The cooldown each slot showed last frame: a slot that has just become ready redraws
    // the page, so the cards stop showing the cooling look.
    bool primaryWasCooling_ = false, secondaryWasCooling_ = false;
    static inline Ref<PowerupSelectorScreen> instance_;
};

// The superhero pages, one HeroDisplayer each. The battle screen's superhero button taps
// through here.
class HeroSelectorScreen : public PagedSelector {
public:
    KM_COMPONENT(HeroSelectorScreen)

    static HeroSelectorScreen* Instance() { return instance_.Get(); }

    // ---- found at start: the battle screen's superhero button ----
    Ref<Image> icon;

    // ---- state ----
    bool canScroll = true;
    int selectedHero = 0;

    int PageCount() const;
    void OnIconTap();
    void RefreshMainPage(bool visible);
    HeroDisplayer* Card() const;

    void OpenUI() override;
    void Awake() override;
    void Start() override;

protected:
    void TurnPage(int step) override;

private:
    static inline Ref<HeroSelectorScreen> instance_;
};

class PowerupAndHeroScreen : public AnimateUI {
public:
    KM_COMPONENT(PowerupAndHeroScreen)

    static PowerupAndHeroScreen* Instance() { return instance_.Get(); }

    // ---- set in content ----
    Ref<AnimateUI> closeButton, openButton, openButtonInactive, indicator;
    Ref<PowerupSelectorScreen> powerups;
    Ref<HeroSelectorScreen> heros;
    Ref<RectTransform> selectingArrow;  // marks the slot being edited
    Ref<GameObject> alertPulser;        // something new is unlocked
    Ref<GameObject> content;            // active while the panel is at least partly open
    // The level from which the panel opens (below it the greyed open button shows).
    int openLevel = 2;

    // ---- state ----
    Ref<RectTransform> arrowParentPos;  // the button the arrow points at
    Ref<UIPulse> nowPulsing;            // the edited button's pulse

    void Refresh(bool visible);
    bool ShallAlert() const;
    void RefreshAlert();
    void SelectPulse(UIPulse* pulser);
    // Opens the panel in the back stack unless it is open.
    void OpenPanel();
    void StartPowertupTutorial();
    void StartSuperheroTutorial();

    void OpenUI() override;
    void CloseUI() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FollowArrow();
    void ShowSelected(bool shown);
    // A level-up and a summon can unlock or change what the pages show: the pages and the
    // alert are redrawn after each.
    int shownLevel_ = 0;
    Ref<SuperheroManager> summons_;
    int summonListener_ = 0;
    static inline Ref<PowerupAndHeroScreen> instance_;
};

// The player's level now (1 without a game state).
int PlayerLevel();

}  // namespace km
