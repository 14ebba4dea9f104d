/*
 * Runs the ability panel of the battle screen: cards for powerups and heroes, the two paged
 * selectors that fill them, the panel around both, and the tutorial chains that lead through it. A
 * selector turns its page number into entries of the powerup or superhero manager and hands them
 * to its cards, which draw themselves from the entry's current state. Taps go from card to manager
 * and end in a redraw. The screens find one another through Instance(), set in Awake, and check it
 * for null at each use, as either side may be absent.
 */
#include "abilities/PowerupAndHeroScreen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "abilities/AbilityButtons.h"
#include "abilities/Powerup.h"
#include "abilities/PowerupManager.h"
#include "abilities/Superhero.h"
#include "abilities/SuperheroManager.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/DotSelector.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/UIPulse.h"
#include "tutorial/Tutorial.h"
#include "workshop/Cost.h"
#include "workshop/UnlockMethod.h"

namespace km {

KM_REGISTER_COMPONENT(PowerupDisplayer);
KM_REGISTER_COMPONENT(HeroDisplayer);
KM_REGISTER_COMPONENT(PowerupSelectorScreen);
KM_REGISTER_COMPONENT(HeroSelectorScreen);
KM_REGISTER_COMPONENT(PowerupAndHeroScreen);

// Without a game manager the level counts as 1, so level checks still have a number to compare.
int PlayerLevel() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->Level() : 1;
}

namespace {

// Cards are redrawn whole, often with nothing changed, so this and the helpers below write only on
// a difference and pass over unset references.
void SetText(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(text);
}

void SetState(const Ref<GraphicsSwitch>& s, int state) {
    if (GraphicsSwitch* g = s.Get(); g && g->State() != state) g->SetState(state);
}

// An empty sprite name leaves the image as it is, so a card reused for an entry without a sprite
// keeps the one before.
void SetSprite(const Ref<Image>& image, const std::string& sprite) {
    if (Image* i = image.Get(); i && !sprite.empty() && i->sprite() != sprite) i->SetSprite(sprite);
}

// Compares the object's own flag, not its visibility in the hierarchy, so it also works while a
// parent is hidden.
void Show(const Ref<GameObject>& object, bool shown) {
    if (GameObject* g = object.Get(); g && g->activeSelf() != shown) g->SetActive(shown);
}

Button* ButtonOf(const Ref<AnimateUI>& panel) {
    AnimateUI* p = panel.Get();
    return p ? p->gameObject()->GetComponent<Button>() : nullptr;
}

UIPulse* PulseOf(Button* button) {
    return button ? button->gameObject()->GetComponent<UIPulse>() : nullptr;
}

// The mark is found by its name among the button's children; a button without a "selected" child
// simply shows none.
void ShowSelectedChild(UIPulse* pulser, bool shown) {
    if (!pulser) return;
    if (Transform* child = pulser->transform().Find("selected"))
        if (child->gameObject()->activeSelf() != shown) child->gameObject()->SetActive(shown);
}

// A close button that goes back when its panel opened the stack's top frame, so what the
// opening closed comes back.
void CloseOrGoBack(AnimateUI& panel) {
    if (panel.IsTopOfStack())
        panel.StackBack();
    else
        panel.CloseUI();
}

// The centre of an element on the screen, in pixels.
Vector2 ScreenCentre(const RectTransform& r) {
    ::km::Rect rect = r.rect();
    Canvas* canvas = r.canvas();
    // Maps apply from right to left: element to canvas, then canvas to screen. Two elements on
    // different canvases become comparable only after the second step.
    Affine2 map = canvas ? canvas->CanvasToScreen(nullptr) * r.toCanvas() : r.toCanvas();
    return map.Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
}

// Pixels on the screen per unit of an element's own space, along x.
float ScreenScaleX(const RectTransform& r) {
    Canvas* canvas = r.canvas();
    Affine2 map = canvas ? canvas->CanvasToScreen(nullptr) * r.toCanvas() : r.toCanvas();
    // A vector is mapped without the translation, so only the scale and rotation of the map enter
    // the result.
    return map.ApplyVector({1, 0}).x;
}

void RefreshAlertOfPanel() {
    if (PowerupAndHeroScreen* panel = PowerupAndHeroScreen::Instance()) panel->RefreshAlert();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PowerupDisplayer

void PowerupDisplayer::Visit(FieldVisitor& v) {
    v.Field("nameDisplay", nameDisplay);
    v.Field("dmgText", dmgText);
    v.Field("abilityText", abilityText);
    v.Field("levelText", levelText);
    v.Field("icon", icon);
    v.Field("isUnlocked", isUnlocked);
    v.Field("buttonSwitch", buttonSwitch);
    v.Field("canWithAds", canWithAds);
    v.Field("canWithDiamonds", canWithDiamonds);
    v.Field("adsButton", adsButton);
    v.Field("diamondsButton", diamondsButton);
    v.Field("adsText", adsText);
    v.Field("diamondsText", diamondsText);
    v.Field("selectButton", selectButton);
    v.Field("newPulser", newPulser);
}

void PowerupDisplayer::Awake() {
    Ref<PowerupDisplayer> self(this);
    // The type is copied into each listener, so the ad and diamond buttons share OnClick and
    // differ only in the value they pass.
    auto bind = [self](Button* b, UnlockButtonType type) {
        if (!b) return;
        b->onClick.AddListener([self, type] {
            if (PowerupDisplayer* card = self.Get()) card->OnClick(type);
        });
    };
    // The card's own button asks for what its look offers: a selection only while it can
    // be selected.
    if (Button* b = selectButton.Get())
        b->onClick.AddListener([self] {
            PowerupDisplayer* card = self.Get();
            if (!card) return;
            // The look is read at the press, not when the listener is attached. A card without a
            // switch counts as selectable; any look other than selectable or in slot, the locked
            // ones included, is passed as Cooldown, which OnClick ignores.
            GraphicsSwitch* look = card->buttonSwitch.Get();
            const int state = look ? look->State() : kCanSelect;
            card->OnClick(state == kCanSelect ? UnlockButtonType::Select
                          : state == kInSlot  ? UnlockButtonType::Selected
                                              : UnlockButtonType::Cooldown);
        });
    bind(adsButton.Get() ? adsButton.Get()->GetComponent<Button>() : nullptr, UnlockButtonType::Ad);
    bind(diamondsButton.Get() ? diamondsButton.Get()->GetComponent<Button>() : nullptr,
         UnlockButtonType::Diamond);
}

// Draws the card from the powerup's present state. The visible flag says whether the player is
// looking: only then does the draw count as seen, so redraws in the background must pass false.
void PowerupDisplayer::ShowPowerup(Powerup* powerup, bool visible) {
    Shown = Ref<Powerup>(powerup);
    // The marker is cleared on every draw and set again only while the powerup is still unseen. It
    // therefore lasts until the card's next redraw.
    Show(newPulser, false);
    // A card with nothing to show is left off the page rather than showing its last one.
    Show(Ref<GameObject>(gameObject()), powerup != nullptr);
    if (!powerup) return;
    const bool unlocked = powerup->IsUnlocked();
    if (unlocked && visible) {
        // The marker has to be decided before SetHasSeen below, which would make its condition
        // false.
        Show(newPulser, !powerup->HasSeen() && !powerup->IsSelected());
        if (!powerup->HasSeen()) {
            powerup->SetHasSeen(true);
            // The seen flag feeds ShallAlert, so the panel's alert may have to go out now.
            RefreshAlertOfPanel();
        }
    }
    SetText(nameDisplay, powerup->displayName);
    SetText(dmgText, powerup->dmgText);
    SetText(abilityText, powerup->abilityText);
    SetSprite(icon, unlocked ? powerup->iconActive : powerup->iconLocked);
    SetState(isUnlocked, unlocked ? 1 : 0);

    if (unlocked) {
        // A cooldown of its own outranks being in a slot, and that outranks being selectable.
        int look = powerup->OnCooldown() ? kCooling : powerup->IsSelected() ? kInSlot : kCanSelect;
        PowerupSelectorScreen* selector = PowerupSelectorScreen::Instance();
        PowerupManager* m = PowerupManager::Instance();
        // While the slot this selector fills is cooling down, every unlocked card looks cooling.
        // As the card's button acts on its look, the slot's powerup cannot be swapped through the
        // cards during that time.
        if (selector && m &&
            (selector->isSecondary ? m->SecondaryOnCooldown() : m->PrimaryOnCooldown()))
            look = kCooling;
        SetState(buttonSwitch, look);
        // The same card may have shown a locked powerup before, so its offers are hidden
        // explicitly.
        Show(adsButton, false);
        Show(diamondsButton, false);
        return;
    }
    MultipleUnlock* unlock = powerup->unlock.get();
    auto level = unlock ? unlock->GetUnlockBy<LevelUnlock>() : nullptr;
    // A level condition gets its own look, with the level text filled in below; without one the
    // plain locked look is used and the text is emptied.
    SetState(buttonSwitch, level ? kLockedByLevel : kLocked);
    SetText(levelText, level ? level->DisplayString() : std::string());
    auto ads = unlock ? unlock->GetUnlockBy<AdsUnlock>() : nullptr;
    Show(adsButton, ads != nullptr);
    if (ads) {
        // An offer that cannot be taken now still stays visible; only its switch goes to 0.
        SetState(canWithAds, ads->CanUnlock() ? 1 : 0);
        SetText(adsText, ads->DisplayString());
    }
    auto diamonds = unlock ? unlock->GetUnlockBy<CostUnlock>() : nullptr;
    Show(diamondsButton, diamonds != nullptr);
    if (diamonds) {
        SetState(canWithDiamonds, diamonds->CanUnlock() ? 1 : 0);
        SetText(diamondsText, diamonds->DisplayString());
    }
}

// Acts on Select, Diamond and Ad. Selected and Cooldown fall through to the default and do
// nothing.
void PowerupDisplayer::OnClick(UnlockButtonType buttonType) {
    Powerup* p = Shown.Get();
    PowerupManager* m = PowerupManager::Instance();
    PowerupSelectorScreen* selector = PowerupSelectorScreen::Instance();
    if (!p || !m) return;
    // The slot is fixed at the tap. The unlock callback below captures this copy, so a powerup
    // unlocked by a video goes into the slot it was asked for even if the selector has since
    // turned to the other one.
    const bool secondary = selector && selector->isSecondary;
    switch (buttonType) {
        case UnlockButtonType::Select:
            m->SelectPowerup(p, secondary, false);
            if (selector) selector->RefreshMainPage(true);
            return;
        case UnlockButtonType::Diamond:
        case UnlockButtonType::Ad: {
            std::shared_ptr<UnlockMethod> method;
            if (p->unlock) {
                if (buttonType == UnlockButtonType::Diamond)
                    method = p->unlock->GetUnlockBy<CostUnlock>();
                else
                    method = p->unlock->GetUnlockBy<AdsUnlock>();
            }
            // The powerup may not offer this way of unlocking, in which case there is nothing to
            // try.
            if (!method) return;
            // A video answers later: by then the card, the powerup or the screen may be gone.
            Ref<Powerup> shown(p);
            method->TryUnlock([shown, secondary](bool unlocked) {
                Powerup* q = shown.Get();
                PowerupManager* manager = PowerupManager::Instance();
                if (unlocked && q && manager) manager->SelectPowerup(q, secondary, false);
                // The page is redrawn after a failed attempt too, so that the cards show whatever
                // the attempt changed.
                if (PowerupSelectorScreen* s = PowerupSelectorScreen::Instance())
                    s->RefreshMainPage(true);
            });
            return;
        }
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------
// HeroDisplayer

void HeroDisplayer::Visit(FieldVisitor& v) {
    v.Field("icon", icon);
    v.Field("abilityIcon", abilityIcon);
    v.Field("dmgText", dmgText);
    v.Field("abilityText", abilityText);
    v.Field("nameText", nameText);
    v.Field("onLevelText", onLevelText);
    v.Field("powerupCostText", powerupCostText);
    v.Field("powerupDescText", powerupDescText);
    v.Field("mainSwitch", mainSwitch);
    v.Field("buttonSwitch", buttonSwitch);
    v.Field("powerupSwitch", powerupSwitch);
    v.Field("diamondsSwitch", diamondsSwitch);
    v.Field("adsSwitch", adsSwitch);
    v.Field("adsText", adsText);
    v.Field("diamondsText", diamondsText);
    v.Field("timer", timer);
    v.Field("powerupTimer", powerupTimer);
    v.Field("newPulser", newPulser);
    v.Field("selectButton", selectButton);
    v.Field("powerupButton", powerupButton);
    v.Field("adsButton", adsButton);
    v.Field("diamondsButton", diamondsButton);
    v.Field("unlockOnText", unlockOnText);
}

void HeroDisplayer::Awake() {
    Ref<HeroDisplayer> self(this);
    // Select, ad and diamond buttons share this one handler: OnClick looks at the hero's state,
    // not at which button was pressed.
    auto onClick = [self] {
        if (HeroDisplayer* card = self.Get()) card->OnClick();
    };
    for (Button* b : {selectButton.Get(), adsButton.Get(), diamondsButton.Get()})
        if (b) b->onClick.AddListener(onClick);
    if (Button* b = powerupButton.Get())
        b->onClick.AddListener([self] {
            if (HeroDisplayer* card = self.Get()) card->ClickPowerup();
        });
}

// Draws the hero in three parts: the seen marker, then selection or unlock offers, then the paid
// boost. The last part is drawn for locked heroes too. As with powerups, only a visible draw marks
// the hero as seen.
void HeroDisplayer::ShowHero(Superhero* h, bool visible) {
    shown = Ref<Superhero>(h);
    Show(newPulser, false);
    Show(Ref<GameObject>(gameObject()), h != nullptr);
    if (!h) return;
    SuperheroManager* m = SuperheroManager::Instance();
    const bool unlocked = h->IsUnlocked();
    if (unlocked && visible) {
        // Marker first, seen flag second: the other way round the marker would never show.
        Show(newPulser, !h->HasSeen() && !h->IsSelected());
        if (!h->HasSeen()) {
            h->SetHasSeen(true);
            RefreshAlertOfPanel();
        }
    }
    SetText(dmgText, h->damageDescription);
    SetText(abilityText, h->abilityDescription);
    SetText(nameText, h->name);
    SetSprite(icon, h->icon);
    SetSprite(abilityIcon, unlocked ? h->abilityIcon : h->lockedAbilityIcon);

    // The pointer form of the cast gives null for an unlock that is not a list, and the ad and
    // diamond offers are then null as well.
    auto* unlock = dynamic_cast<MultipleUnlock*>(&h->Unlock());
    auto ads = unlock ? unlock->GetUnlockBy<AdsUnlock>() : nullptr;
    auto diamonds = unlock ? unlock->GetUnlockBy<CostUnlock>() : nullptr;
    if (unlocked) {
        SetState(mainSwitch, 1);
        Superhero* selected = m ? m->SelectedSuperhero() : nullptr;
        int look = h->IsSelected() ? kSelected : kCanSelect;
        // The selected hero's cooldown shows on every unlocked card, not just its own, and
        // overrides both other looks.
        if (h->OnCooldown() || (selected && selected->OnCooldown())) look = kCooling;
        SetState(buttonSwitch, look);
        // Offers left from a locked hero shown earlier on this card are cleared here.
        Show(adsSwitch, false);
        if (GraphicsSwitch* d = diamondsSwitch.Get()) Show(Ref<GameObject>(d->gameObject()), false);
    } else {
        SetState(mainSwitch, 0);
        SetState(buttonSwitch, kLocked);
        // Without a member list the level is the whole unlock.
        std::string level = unlock ? std::string() : h->Unlock().DisplayString();
        if (unlock)
            if (auto l = unlock->GetUnlockBy<LevelUnlock>()) level = l->DisplayString();
        SetText(onLevelText, unlockOnText + level);
        Show(adsSwitch, ads != nullptr);
        if (ads) SetText(adsText, ads->DisplayString());
        if (GraphicsSwitch* d = diamondsSwitch.Get()) {
            Show(Ref<GameObject>(d->gameObject()), diamonds != nullptr);
            if (diamonds) {
                SetState(diamondsSwitch, diamonds->CanUnlock() ? 1 : 0);
                SetText(diamondsText, diamonds->DisplayString());
            }
        }
    }

    Cost& price = h->PowerupCost();
    const bool running = h->IsPoweredUp();
    // Remembered for Update, which compares it with the current state to notice the boost running
    // out.
    powerupWasRunning = running;
    SetText(powerupCostText, running ? std::string() : price.DisplayString(0));
    // While the boost runs the timer counts what is left; otherwise it advertises the full length
    // on offer.
    if (Timer* t = timer.Get()) t->ShowTime(running ? h->PowerupTimeLeft() : h->PowerupLength());
    const bool forAds = dynamic_cast<AdsCost*>(&price) != nullptr;
    // The first match wins: a running boost hides its price, and one that cannot be paid for looks
    // unaffordable whether it costs ads or diamonds.
    SetState(powerupSwitch, running            ? kBonusRunning
                            : !price.CanPay(0) ? kBonusUnaffordable
                            : forAds           ? kBonusForAds
                                               : kBonusForDiamonds);
    SetText(powerupDescText, h->heroPowerupDescription);
    // The bar shows the share of time left: 15 seconds of 60 fill it to 0.25. The length check
    // avoids a division by zero, and an idle boost leaves it empty.
    if (Image* bar = powerupTimer.Get())
        bar->SetFillAmount(
            running && h->PowerupLength() > 0 ? h->PowerupTimeLeft() / h->PowerupLength() : 0.0f);
}

// Passes false so that redrawing after a tap or an expiry never counts as the player seeing the
// hero.
void HeroDisplayer::Redraw() {
    ShowHero(shown.Get(), false);
}

void HeroDisplayer::OnClick() {
    Superhero* h = shown.Get();
    SuperheroManager* m = SuperheroManager::Instance();
    if (!h || !m) return;
    if (h->IsUnlocked()) {
        m->SelectSuperhero(h, false);
    } else {
        UnlockMethod& unlock = h->Unlock();
        // An unlock that cannot be made now ends the tap here, before any attempt or redraw.
        if (!unlock.CanUnlock()) return;
        Ref<HeroDisplayer> self(this);
        Ref<Superhero> hero(h);
        // The answer may come after the card or the hero is gone, so both are held as Refs and
        // checked apart: the hero can still be selected when the card no longer exists.
        unlock.TryUnlock([self, hero](bool unlocked) {
            SuperheroManager* manager = SuperheroManager::Instance();
            if (unlocked && manager && hero.Get()) manager->SelectSuperhero(hero.Get(), false);
            if (HeroDisplayer* card = self.Get()) card->Redraw();
        });
    }
    // Shows what has changed already; an answer that comes later draws the card again from its own
    // callback.
    Redraw();
}

void HeroDisplayer::ClickPowerup() {
    Superhero* h = shown.Get();
    if (!h) return;
    Ref<HeroDisplayer> self(this);
    // The result is not used, as the redraw reads the boost's state from the hero. That draw also
    // records the boost as running, which Update needs to catch its end.
    h->TryBuyPowerup([self](bool) {
        if (HeroDisplayer* card = self.Get()) card->Redraw();
    });
}

void HeroDisplayer::Update() {
    Superhero* h = shown.Get();
    if (!h) return;
    const bool running = h->IsPoweredUp();
    // The end of a boost changes price, switch, timer and bar together, so the whole card is drawn
    // once.
    if (powerupWasRunning && !running) {
        Redraw();
        return;
    }
    if (!running) return;
    // While the boost runs only the timer and bar move, so each frame touches these two and not
    // the whole card.
    if (Timer* t = timer.Get()) t->ShowTime(h->PowerupTimeLeft());
    if (Image* bar = powerupTimer.Get(); bar && h->PowerupLength() > 0)
        bar->SetFillAmount(h->PowerupTimeLeft() / h->PowerupLength());
}

// ---------------------------------------------------------------------------------------
// PagedSelector

void PagedSelector::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("mainUI", mainUI);
    v.Field("prevUI", prevUI);
    v.Field("dots", dots);
    v.Field("rightButton", rightButton);
    v.Field("leftButton", leftButton);
}

void PagedSelector::Awake() {
    Ref<PagedSelector> self(this);
    if (Button* b = rightButton.Get())
        b->onClick.AddListener([self] {
            if (auto* s = self.Get()) s->RightTap();
        });
    if (Button* b = leftButton.Get())
        b->onClick.AddListener([self] {
            if (auto* s = self.Get()) s->LeftTap();
        });
}

// Turns the page with two page objects that take turns: the shown one slides out while the spare
// slides in. It only moves them; the caller must change its page number and redraw, and only when
// this returns true.
bool PagedSelector::SwipePages(int step) {
    AnimateUI* out = mainUI.Get();
    AnimateUI* in = prevUI.Get();
    // A tap during a running swipe is refused, so the page still sliding out is not called back in
    // halfway.
    if (!out || !in || !out->FinishedAnimating()) return false;
    const AnimType swipe =
        step > 0 ? AnimType::SwipeHorizontalLeft : AnimType::SwipeHorizontalRight;
    // Both pages get the same direction before either moves, otherwise one could leave or arrive
    // with the swipe of an earlier turn.
    out->animationType = swipe;
    in->animationType = swipe;
    out->CloseUI();
    // From here mainUI is the arriving page, and Card() finds the cards that will be visible. A
    // redraw before this would fill the page that is leaving.
    std::swap(mainUI, prevUI);
    in->OpenUI();
    return true;
}

// ---------------------------------------------------------------------------------------
// PowerupSelectorScreen

void PowerupSelectorScreen::Awake() {
    // The base attaches the arrow buttons, so an override that leaves this out has no paging by
    // tap.
    PagedSelector::Awake();
    instance_ = Ref<PowerupSelectorScreen>(this);
}

// Scrolling is off until the save says otherwise. It is turned on by the tutorial's selection step
// or by closing this page or the panel, and stays on in later sessions.
bool PowerupSelectorScreen::CanScrollPoweruops() {
    return SaveHandler::GetSavedInt(kCanScrollKey, 0) == 1;
}

void PowerupSelectorScreen::SetCanScrollPoweruops(bool can) {
    SaveHandler::SetInt(kCanScrollKey, can ? 1 : 0, false);
}

// Two cards make a page, so six powerups give three pages. Without a manager there are none.
int PowerupSelectorScreen::PageCount() const {
    PowerupManager* m = PowerupManager::Instance();
    return m ? static_cast<int>(m->powerups.size()) / 2 : 0;
}

PowerupDisplayer* PowerupSelectorScreen::Card(int index) const {
    AnimateUI* page = mainUI.Get();
    if (!page) return nullptr;
    std::vector<PowerupDisplayer*> cards;
    // Inactive cards are included because ShowPowerup deactivates a card with nothing to show;
    // left out, it could never be filled again and the indexes would shift.
    page->gameObject()->GetComponentsInChildren(cards, true);
    return index >= 0 && index < static_cast<int>(cards.size()) ? cards[static_cast<size_t>(index)]
                                                                : nullptr;
}

// The battle screen's slot buttons are another template's; they are found when both exist.
void PowerupSelectorScreen::Start() {
    if (AbilityButtons* buttons = AbilityButtons::Instance()) {
        primaryIcon = buttons->primaryIcon;
        secondaryIcon = buttons->secondaryIcon;
        primarySwitch = buttons->primarySwitch;
        secondarySwitch = buttons->secondarySwitch;
    }
    PowerupManager* m = PowerupManager::Instance();
    const int pages = PageCount();
    // Stays -1 when no listed powerup is in the primary slot, and the selector then starts on the
    // first page.
    int primary = -1;
    if (m)
        for (size_t i = 0; i < m->powerups.size(); ++i)
            if (m->powerups[i].Get() == m->Primary()) primary = static_cast<int>(i);
    // A primary powerup at index 3 lies on page 1. The minimum keeps the result on an existing
    // page when an odd count leaves the last powerup without one.
    selectedPage = primary >= 0 && pages > 0 ? std::min(primary / 2, pages - 1) : 0;
    if (DotSelector* d = dots.Get()) d->Display(pages);
    // Opened before its start (the panel starting open), the page is drawn already and
    // would lose its "new" markers.
    if (!isOpen) RefreshMainPage(false);
    // Takes the present cooldowns as the starting point, so the first Update compares against real
    // values.
    if (m) {
        primaryWasCooling_ = m->PrimaryOnCooldown();
        secondaryWasCooling_ = m->SecondaryOnCooldown();
    }
}

void PowerupSelectorScreen::Update() {
    AnimateUI::Update();
    PowerupManager* m = PowerupManager::Instance();
    if (!m) return;
    const bool primary = m->PrimaryOnCooldown(), secondary = m->SecondaryOnCooldown();
    // Cards drawn while their slot cooled down keep the cooling look until redrawn, so the end of
    // either cooldown triggers it. It passes false, as the page may be closed.
    if ((primaryWasCooling_ && !primary) || (secondaryWasCooling_ && !secondary))
        RefreshMainPage(false);
    primaryWasCooling_ = primary;
    secondaryWasCooling_ = secondary;
}

// Fills the two cards of the current page object. It can be called at any time, open or closed;
// the flag passed on decides whether the powerups count as seen.
void PowerupSelectorScreen::RefreshMainPage(bool visible) {
    if (DotSelector* d = dots.Get()) d->Select(selectedPage);
    PowerupManager* m = PowerupManager::Instance();
    for (int slot = 0; slot < 2; ++slot) {
        PowerupDisplayer* card = Card(slot);
        if (!card) continue;
        // Page 1 holds entries 2 and 3. An index outside the list, or a page beyond the count,
        // gives the card null and so hides it.
        const size_t i = static_cast<size_t>(selectedPage * 2 + slot);
        Powerup* p = m && selectedPage < PageCount() && i < m->powerups.size()
                         ? m->powerups[i].Get()
                         : nullptr;
        card->ShowPowerup(p, visible);
    }
}

// The slot must already be chosen in isSecondary: it decides which button pulses and which
// cooldown the cards show.
void PowerupSelectorScreen::OpenUI() {
    AnimateUI::OpenUI();
    if (PowerupAndHeroScreen* panel = PowerupAndHeroScreen::Instance())
        if (AbilityButtons* buttons = AbilityButtons::Instance())
            panel->SelectPulse(
                PulseOf((isSecondary ? buttons->secondaryButton : buttons->primaryButton).Get()));
    RefreshMainPage(true);
}

void PowerupSelectorScreen::CloseUI() {
    const bool wasOpen = isOpen;
    AnimateUI::CloseUI();
    // Having once closed the page frees scrolling for good. The check keeps calls on a closed page
    // from writing to the save.
    if (wasOpen) SetCanScrollPoweruops(true);
}

void PowerupSelectorScreen::OnTapPrimary() {
    OnTapSlot(false);
}
void PowerupSelectorScreen::OnTapSecondary() {
    OnTapSlot(true);
}

// One button has two meanings. With the panel open, or with an empty slot once the level is
// reached, it opens the choice for that slot; otherwise it fires the powerup held there.
void PowerupSelectorScreen::OnTapSlot(bool secondary) {
    PowerupAndHeroScreen* panel = PowerupAndHeroScreen::Instance();
    PowerupManager* m = PowerupManager::Instance();
    AbilityButtons* buttons = AbilityButtons::Instance();
    Button* button =
        buttons ? (secondary ? buttons->secondaryButton : buttons->primaryButton).Get() : nullptr;
    Powerup* held = m ? (secondary ? m->Secondary() : m->Primary()) : nullptr;
    const bool panelOpen = panel && panel->isOpen;
    // With an openLevel of 5, a level 7 player with a filled slot and the panel closed fires; with
    // an empty slot the selector opens. At level 3 only an open panel leads to the selector.
    if (panel && (panelOpen || (PlayerLevel() >= panel->openLevel && !held))) {
        panel->OpenPanel();
        // Set after OpenPanel, which may open this page by itself for the slot chosen earlier. The
        // OpenUI call below then draws it again for the slot just tapped.
        isSecondary = secondary;
        panel->SelectPulse(PulseOf(button));
        OpenUI();
        return;
    }
    // Unleash refuses during a cooldown or a pause, and a refused tap gives no particles.
    if (held && held->Unleash()) AbilityButtons::PlayParticles(button);
    if (m) m->SelectPowerup(held, secondary, true);
}

void PowerupSelectorScreen::TurnPage(int step) {
    const int n = PageCount();
    // The order matters: SwipePages starts the animation and swaps the pages, so it may run only
    // after the other checks have passed.
    if (n <= 0 || !CanScrollPoweruops() || !SwipePages(step)) return;
    // Adding n before the second remainder keeps a step back from page 0 positive: with three
    // pages, -1 becomes 2, and a step on from page 2 gives 0.
    selectedPage = ((selectedPage + step) % n + n) % n;
    RefreshMainPage(true);
}

// ---------------------------------------------------------------------------------------
// HeroSelectorScreen

void HeroSelectorScreen::Awake() {
    PagedSelector::Awake();
    instance_ = Ref<HeroSelectorScreen>(this);
}

// Each hero has a page of its own, so the page number is also the hero's index in the manager.
int HeroSelectorScreen::PageCount() const {
    SuperheroManager* m = SuperheroManager::Instance();
    return m ? m->Count() : 0;
}

HeroDisplayer* HeroSelectorScreen::Card() const {
    AnimateUI* page = mainUI.Get();
    return page ? page->gameObject()->GetComponentInChildren<HeroDisplayer>(true) : nullptr;
}

void HeroSelectorScreen::Start() {
    if (AbilityButtons* buttons = AbilityButtons::Instance())
        if (Button* b = buttons->superheroButton.Get())
            if (Transform* t = b->transform().Find("Icon"))
                icon = Ref<Image>(t->gameObject()->GetComponent<Image>());
    SuperheroManager* m = SuperheroManager::Instance();
    const int selected = m ? m->Index() : -1;
    // No selected hero is reported as -1, and the pages then start at the first one.
    selectedHero = selected >= 0 ? selected : 0;
    if (DotSelector* d = dots.Get()) d->Display(PageCount());
    if (!isOpen) RefreshMainPage(false);
    if (startOpen) {
        // Cleared before opening, so the request is used up once.
        startOpen = false;
        OpenUI();
    }
}

void HeroSelectorScreen::RefreshMainPage(bool visible) {
    if (DotSelector* d = dots.Get()) d->Select(selectedHero);
    SuperheroManager* m = SuperheroManager::Instance();
    if (HeroDisplayer* card = Card()) card->ShowHero(m ? m->At(selectedHero) : nullptr, visible);
}

void HeroSelectorScreen::OpenUI() {
    AnimateUI::OpenUI();
    // The arrow shows which button the pages belong to, however they were opened.
    if (PowerupAndHeroScreen* panel = PowerupAndHeroScreen::Instance())
        if (AbilityButtons* buttons = AbilityButtons::Instance())
            panel->SelectPulse(PulseOf(buttons->superheroButton.Get()));
    RefreshMainPage(true);
    // Opening the pages with a hero already selected also ends the tutorial.
    if (SuperheroManager* m = SuperheroManager::Instance(); m && m->SelectedSuperhero())
        Tutorial::Finished();
}

void HeroSelectorScreen::OnIconTap() {
    PowerupAndHeroScreen* panel = PowerupAndHeroScreen::Instance();
    SuperheroManager* m = SuperheroManager::Instance();
    AbilityButtons* buttons = AbilityButtons::Instance();
    Button* button = buttons ? buttons->superheroButton.Get() : nullptr;
    const bool panelOpen = panel && panel->isOpen;
    const bool selected = m && m->SelectedSuperhero();
    // The same double meaning as a slot button, with the test turned round: this branch summons.
    // It is taken when there is no panel, or when the panel is closed and the level is too low or
    // a hero is already selected.
    if (!panel || (!panelOpen && (PlayerLevel() < panel->openLevel || selected))) {
        if (m && m->TrySpawnSuperhero()) AbilityButtons::PlayParticles(button);
        return;
    }
    panel->OpenPanel();
    panel->SelectPulse(PulseOf(button));
    OpenUI();
}

void HeroSelectorScreen::TurnPage(int step) {
    const int n = PageCount();
    // Unlike the powerup pages, this lock is a plain member and is not saved. The tutorial clears
    // it while it points at the first hero and sets it again once that step is done.
    if (n <= 0 || !canScroll || !SwipePages(step)) return;
    selectedHero = ((selectedHero + step) % n + n) % n;
    RefreshMainPage(true);
}

// ---------------------------------------------------------------------------------------
// PowerupAndHeroScreen

void PowerupAndHeroScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("closeButton", closeButton);
    v.Field("openButton", openButton);
    v.Field("openButtonInactive", openButtonInactive);
    v.Field("indicator", indicator);
    v.Field("powerups", powerups);
    v.Field("heros", heros);
    v.Field("selectingArrow", selectingArrow);
    v.Field("alertPulser", alertPulser);
    v.Field("content", content);
    v.Field("openLevel", openLevel);
}

void PowerupAndHeroScreen::Awake() {
    instance_ = Ref<PowerupAndHeroScreen>(this);
    Ref<PowerupAndHeroScreen> self(this);
    if (Button* b = ButtonOf(openButton))
        b->onClick.AddListener([self] {
            PowerupAndHeroScreen* panel = self.Get();
            // A press on an open panel is ignored, so it is not put on the stack a second time.
            if (!panel || panel->isOpen) return;
            panel->OpenPanel();
        });
    if (Button* b = ButtonOf(closeButton))
        b->onClick.AddListener([self] {
            if (PowerupAndHeroScreen* panel = self.Get(); panel && panel->isOpen)
                CloseOrGoBack(*panel);
        });
}

void PowerupAndHeroScreen::Start() {
    const bool open = PlayerLevel() >= openLevel;
    // At most one of the two open buttons shows: the active one from openLevel on, the inactive
    // one below it, and neither while the panel is open.
    if (AnimateUI* b = openButton.Get()) b->SetOpen(!isOpen && open);
    if (AnimateUI* b = openButtonInactive.Get()) b->SetOpen(!isOpen && !open);
    if (!nowPulsing.Get())
        if (AbilityButtons* buttons = AbilityButtons::Instance())
            SelectPulse(PulseOf(buttons->primaryButton.Get()));
    // SelectPulse above turns the pulse and the mark on, so both are set back to match the panel,
    // which is usually still closed at this point.
    ShowSelected(isOpen);
    if (UIPulse* p = nowPulsing.Get()) p->shallPulse = isOpen;
    RefreshAlert();
    shownLevel_ = PlayerLevel();
    if (SuperheroManager* heroes = SuperheroManager::Instance()) {
        // The manager is kept together with the listener's handle, so that OnDestroy removes it
        // from the same manager it was added to.
        summons_ = Ref<SuperheroManager>(heroes);
        Ref<PowerupAndHeroScreen> self(this);
        summonListener_ = heroes->onSummon.AddListener([self](Superhero&) {
            if (PowerupAndHeroScreen* panel = self.Get()) panel->Refresh(true);
        });
    }
    // A panel that starts open opens the way a tap opens it, with its buttons and a page.
    if (startOpen) {
        startOpen = false;
        OpenPanel();
    }
}

void PowerupAndHeroScreen::OpenPanel() {
    // Does nothing on an open panel, so the tap handlers can call it first without asking.
    if (!isOpen) OpenInStack();
}

void PowerupAndHeroScreen::OpenUI() {
    const bool wasOpen = isOpen;
    AnimateUI::OpenUI();
    // The rest belongs to the change from closed to open. Repeated calls do happen, and without
    // this they would restart the buttons and mark a cleared pulse again.
    if (wasOpen) return;
    if (AnimateUI* b = closeButton.Get()) b->OpenUI();
    if (AnimateUI* b = indicator.Get()) b->OpenUI();
    if (AnimateUI* b = openButton.Get()) b->CloseUI();
    if (AnimateUI* b = openButtonInactive.Get()) b->CloseUI();
    // Opened from its own button, the panel shows the page last seen, the powerups at first.
    PowerupSelectorScreen* p = powerups.Get();
    HeroSelectorScreen* h = heros.Get();
    // Opens the powerups only when neither page is open, so a hero page left open stays in front.
    if (p && !p->isOpen && !(h && h->isOpen)) p->OpenUI();
    if (UIPulse* pulse = nowPulsing.Get()) pulse->shallPulse = true;
    ShowSelected(true);
}

void PowerupAndHeroScreen::CloseUI() {
    const bool wasOpen = isOpen;
    AnimateUI::CloseUI();
    if (!wasOpen) return;
    if (AnimateUI* b = closeButton.Get()) b->CloseUI();
    if (AnimateUI* b = indicator.Get()) b->CloseUI();
    const bool open = PlayerLevel() >= openLevel;
    // The level is asked again at closing, since it may have been reached while the panel was
    // open.
    if (AnimateUI* b = (open ? openButton : openButtonInactive).Get()) b->OpenUI();
    if (UIPulse* pulse = nowPulsing.Get()) pulse->shallPulse = false;
    ShowSelected(false);
    PowerupSelectorScreen::SetCanScrollPoweruops(true);
}

void PowerupAndHeroScreen::ShowSelected(bool shown) {
    ShowSelectedChild(nowPulsing.Get(), shown);
}

// Moves the highlight and the arrow's target to another button. The old one is switched off first,
// so passing the same button again leaves it on, and passing null clears everything.
void PowerupAndHeroScreen::SelectPulse(UIPulse* pulser) {
    if (UIPulse* old = nowPulsing.Get()) {
        old->shallPulse = false;
        ShowSelectedChild(old, false);
    }
    nowPulsing = Ref<UIPulse>(pulser);
    arrowParentPos = Ref<RectTransform>(pulser ? pulser->GetComponent<RectTransform>() : nullptr);
    if (!pulser) return;
    pulser->shallPulse = true;
    ShowSelectedChild(pulser, true);
}

void PowerupAndHeroScreen::OnDestroy() {
    // The manager may be destroyed before the panel; its Ref then gives null and there is nothing
    // to remove.
    if (SuperheroManager* heroes = summons_.Get()) heroes->onSummon.RemoveListener(summonListener_);
    AnimateUI::OnDestroy();
}

void PowerupAndHeroScreen::Update() {
    AnimateUI::Update();
    // A new level can unlock powerups and heroes, so both pages and the alert are redrawn once per
    // change.
    if (const int level = PlayerLevel(); level != shownLevel_) {
        shownLevel_ = level;
        Refresh(true);
    }
    FollowArrow();
    // Follows the animation and not isOpen, so the content stays visible until a closing panel has
    // fully slid away.
    Show(content, Openness() > 0);
    // Reaching the level with the panel closed swaps the inactive button for the active one.
    // Closing the inactive one makes the test false, so this does not repeat every frame.
    if (!isOpen && PlayerLevel() >= openLevel)
        if (AnimateUI* inactive = openButtonInactive.Get(); inactive && inactive->isOpen) {
            inactive->CloseUI();
            if (AnimateUI* b = openButton.Get()) b->OpenUI();
        }
    if (isOpen)
        for (const Ref<AnimateUI>& child : std::vector(childUIs))
            if (AnimateUI* c = child.Get()) c->OpenUI();
}

// Moves the arrow sideways until its centre is under the selected button; its height is left
// alone. Both are measured in screen pixels because they may sit on different canvases.
void PowerupAndHeroScreen::FollowArrow() {
    RectTransform* arrow = selectingArrow.Get();
    RectTransform* target = arrowParentPos.Get();
    if (!arrow || !target || !arrow->gameObject()->activeInHierarchy()) return;
    const float scale = ScreenScaleX(*arrow);
    if (scale == 0) return;
    // Pixels become the arrow's own units: a target at 600 and an arrow at 500 with 2 pixels per
    // unit give a shift of 50.
    const float dx = (ScreenCentre(*target).x - ScreenCentre(*arrow).x) / scale;
    // Shifts too small to see are skipped, so an arrow in place is not rewritten every frame.
    if (std::abs(dx) > 0.01f)
        arrow->SetAnchoredPosition(arrow->anchoredPosition() + Vector2{dx, 0});
}

// True as soon as one powerup or hero is unlocked but not yet seen; empty references in the lists
// are passed over.
bool PowerupAndHeroScreen::ShallAlert() const {
    if (PowerupManager* m = PowerupManager::Instance())
        for (const Ref<Powerup>& p : m->powerups)
            if (Powerup* q = p.Get(); q && q->IsAlertable()) return true;
    if (SuperheroManager* m = SuperheroManager::Instance())
        for (const Ref<Superhero>& h : m->Roster())
            if (Superhero* s = h.Get(); s && s->IsAlertable()) return true;
    return false;
}

void PowerupAndHeroScreen::RefreshAlert() {
    Show(alertPulser, ShallAlert());
}

void PowerupAndHeroScreen::Refresh(bool visible) {
    // A page that is not open is still redrawn but with false, so its new entries keep their
    // marker and the alert until the player opens it.
    if (PowerupSelectorScreen* p = powerups.Get()) p->RefreshMainPage(visible && p->isOpen);
    if (HeroSelectorScreen* h = heros.Get()) h->RefreshMainPage(visible && h->isOpen);
    RefreshAlert();
}

// ---------------------------------------------------------------------------------------
// The tutorial chains

namespace {

// One step of a chain: the button it points at (looked up when the step begins), its name,
// and what counts and what follows.
Tutorial::Step Step(std::function<Button*()> button, std::string name, Tutorial::Action onDone = {},
                    Tutorial::Predicate shouldCount = {}) {
    Tutorial::Step step;
    step.button = std::move(button);
    step.name = std::move(name);
    step.onDone = std::move(onDone);
    step.shouldCount = std::move(shouldCount);
    return step;
}

Button* PrimarySlotButton() {
    AbilityButtons* b = AbilityButtons::Instance();
    return b ? b->primaryButton.Get() : nullptr;
}

Button* SuperheroButton() {
    AbilityButtons* b = AbilityButtons::Instance();
    return b ? b->superheroButton.Get() : nullptr;
}

Button* OpenButton() {
    PowerupAndHeroScreen* s = PowerupAndHeroScreen::Instance();
    return s ? ButtonOf(s->openButton) : nullptr;
}

Button* CloseButton() {
    PowerupAndHeroScreen* s = PowerupAndHeroScreen::Instance();
    return s ? ButtonOf(s->closeButton) : nullptr;
}

// The powerup the selection step teaches: the arrow rain, the manager's first powerup.
bool FirstCardShowsTheArrowRain() {
    // Guards the selection step: the tap counts only while card 0 shows the first powerup. On
    // another page card 0 holds a different one, and the tutorial would teach the wrong powerup.
    PowerupSelectorScreen* s = PowerupSelectorScreen::Instance();
    PowerupManager* m = PowerupManager::Instance();
    PowerupDisplayer* card = s ? s->Card(0) : nullptr;
    return card && m && !m->powerups.empty() && card->Shown.Get() == m->powerups.front().Get();
}

void StartSuperheroSteps() {
    Tutorial* tutorial = Tutorial::Instance();
    if (!tutorial) return;
    SuperheroManager* m = SuperheroManager::Instance();
    // A player who already has a hero selected needs no selection steps, so no chain starts.
    if (!m || m->SelectedSuperhero()) return;
    if (HeroSelectorScreen* s = HeroSelectorScreen::Instance()) {
        // Puts the first hero on the page and locks scrolling, so the card cannot change while the
        // step points at it. The selection step's end unlocks it.
        s->selectedHero = 0;
        s->RefreshMainPage(false);
        s->canScroll = false;
    }
    std::vector<Tutorial::Step> steps;
    steps.push_back(Step(SuperheroButton, "swap_to_heros"));
    steps.push_back(Step(
        [] {
            // Looked up when the step begins, since a page turn swaps the page objects and an
            // earlier pointer could name the hidden card.
            HeroSelectorScreen* s = HeroSelectorScreen::Instance();
            HeroDisplayer* card = s ? s->Card() : nullptr;
            return card ? card->selectButton.Get() : nullptr;
        },
        "select_superhero",
        [] {
            if (HeroSelectorScreen* s = HeroSelectorScreen::Instance()) s->canScroll = true;
        }));
    steps.push_back(Step(CloseButton, "close_heros"));
    // Only using the hero completes the stage, so a chain broken off earlier does not count as
    // finished.
    steps.push_back(Step(SuperheroButton, "use_superhero", [] {
        Tutorial::FinishedStage("superhero");
        Tutorial::Finished();
    }));
    tutorial->StartChain(std::move(steps));
}

}  // namespace

void PowerupAndHeroScreen::StartPowertupTutorial() {
    Tutorial* tutorial = Tutorial::Instance();
    if (!tutorial) return;  // no tutorial on the scene: the screens work without hints
    std::vector<Tutorial::Step> steps;
    // The steps follow the panel's own path: open it, go to the primary slot's page, select,
    // close, then fire. Each step relies on the one before, such as the closed panel that makes
    // the last tap fire instead of opening the selector.
    steps.push_back(Step(OpenButton, "open_powerups"));
    steps.push_back(Step(PrimarySlotButton, "swap_to_powerups"));
    steps.push_back(Step(
        [] {
            PowerupSelectorScreen* s = PowerupSelectorScreen::Instance();
            PowerupDisplayer* card = s ? s->Card(0) : nullptr;
            return card ? card->selectButton.Get() : nullptr;
        },
        "select_powerup", [] { PowerupSelectorScreen::SetCanScrollPoweruops(true); },
        FirstCardShowsTheArrowRain));
    steps.push_back(Step(CloseButton, "close_powerups"));
    steps.push_back(
        Step(PrimarySlotButton, "use_powerup", [] { Tutorial::FinishedStage("powerup"); }));
    tutorial->StartChain(std::move(steps));
}

void PowerupAndHeroScreen::StartSuperheroTutorial() {
    Tutorial* tutorial = Tutorial::Instance();
    if (!tutorial) return;
    // A chain left after its first step goes on from the superhero button.
    if (Tutorial::FinishedTutorial("open_heros")) {
        StartSuperheroSteps();
        return;
    }
    std::vector<Tutorial::Step> steps;
    // The first chain has a single step, and the rest is started when it is done. The selected
    // hero and the pages are thus examined only after the panel has been opened.
    steps.push_back(Step(OpenButton, "open_heros", StartSuperheroSteps));
    tutorial->StartChain(std::move(steps));
}

}  // namespace km
