/*
 * Wires the three battle buttons to their taps and repaints their state each frame. Awake adds the
 * listeners, which look up a selection screen at tap time and otherwise fire through the powerup
 * or superhero manager. Update then polls those managers and pushes what it finds into graphics
 * switches, so nothing has to notify the buttons when a slot changes. Every manager and every
 * content reference may be absent, and each use checks for that.
 */
#include "abilities/AbilityButtons.h"

#include <vector>

#include "abilities/Powerup.h"
#include "abilities/PowerupAndHeroScreen.h"
#include "abilities/PowerupManager.h"
#include "core/Timer.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/GraphicsSwitch.h"

namespace km {

KM_REGISTER_COMPONENT(AbilityButtons);

namespace {

void SetState(const Ref<GraphicsSwitch>& s, int state) {
    // Writes only on a difference, because the callers ask for the same state every frame. An
    // unset switch is skipped.
    if (GraphicsSwitch* g = s.Get(); g && g->State() != state) g->SetState(state);
}

// The tap of a slot with no selection screen on the scene: the slot fires what it holds.
void FireSlot(bool secondary) {
    PowerupManager* m = PowerupManager::Instance();
    if (!m) return;
    Powerup* p = secondary ? m->Secondary() : m->Primary();
    // An empty slot swallows the tap without calling the manager.
    if (!p) return;
    if (secondary)
        m->UnleashSecondary();
    else
        m->UnleashCurrent();
}

}  // namespace

// These strings tie the members to the content's fields, so a renamed member must keep its string.
void AbilityButtons::Visit(FieldVisitor& v) {
    v.Field("primaryButton", primaryButton);
    v.Field("secondaryButton", secondaryButton);
    v.Field("superheroButton", superheroButton);
    v.Field("primaryIcon", primaryIcon);
    v.Field("secondaryIcon", secondaryIcon);
    v.Field("primarySwitch", primarySwitch);
    v.Field("secondarySwitch", secondarySwitch);
    v.Field("primaryLock", primaryLock);
    v.Field("secondaryLock", secondaryLock);
    v.Field("superheroLock", superheroLock);
    v.Field("superhero", superhero);
    v.Field("superheroRoot", superheroRoot);
}

// The screens are looked up at the tap: they may come and go with the scene's windows.
void AbilityButtons::Awake() {
    instance_ = Ref<AbilityButtons>(this);
    if (Button* b = primaryButton.Get())
        b->onClick.AddListener([] {
            if (PowerupSelectorScreen* s = PowerupSelectorScreen::Instance())
                s->OnTapPrimary();
            else
                FireSlot(false);
        });
    if (Button* b = secondaryButton.Get())
        b->onClick.AddListener([] {
            if (PowerupSelectorScreen* s = PowerupSelectorScreen::Instance())
                s->OnTapSecondary();
            else
                FireSlot(true);
        });
    // The listener holds a Ref instead of `this`, and resolves it only when the particles are to
    // play.
    Ref<AbilityButtons> self(this);
    if (Button* b = superheroButton.Get())
        b->onClick.AddListener([self] {
            if (HeroSelectorScreen* s = HeroSelectorScreen::Instance()) {
                s->OnIconTap();
                return;
            }
            SuperheroManager* m = SuperheroManager::Instance();
            // The particles follow a successful spawn only; a refused tap shows nothing.
            if (m && m->TrySpawnSuperhero())
                if (AbilityButtons* buttons = self.Get())
                    PlayParticles(buttons->superheroButton.Get());
        });
}

void AbilityButtons::PlayParticles(Button* button) {
    if (!button) return;
    std::vector<ParticleSystem*> systems;
    button->gameObject()->GetComponentsInChildren(systems, true);
    for (ParticleSystem* p : systems) {
        // The object is switched on before Play, so an effect that rests inactive in the content
        // still shows.
        p->gameObject()->SetActive(true);
        p->Play();
    }
}

void AbilityButtons::Update() {
    ShowLocks();
    SuperheroManager* heroes = SuperheroManager::Instance();
    // SetActive is called only when the wanted state differs from the current one.
    if (GameObject* root = superheroRoot.Get(); root && root->activeSelf() != (heroes != nullptr))
        root->SetActive(heroes != nullptr);
    if (heroes) heroes->Display(superhero);
}

// What a slot holds outranks the level. With no PowerupAndHeroScreen the opening level falls back
// to 2: at level 1 an empty slot shows 0, at level 2 it shows 1, and a filled slot shows 2 at
// either level.
void AbilityButtons::ShowLocks() {
    const bool canOpen =
        PlayerLevel() >=
        (PowerupAndHeroScreen::Instance() ? PowerupAndHeroScreen::Instance()->openLevel : 2);
    auto look = [canOpen](bool filled) {
        return filled ? kFilled : canOpen ? kOpenEmpty : kLockedEmpty;
    };
    PowerupManager* powerups = PowerupManager::Instance();
    Powerup* primary = powerups ? powerups->Primary() : nullptr;
    Powerup* secondary = powerups ? powerups->Secondary() : nullptr;
    SetState(primaryLock, look(primary != nullptr));
    SetState(secondaryLock, look(secondary != nullptr));
    // The ready look follows the cooldown every frame: a slot that became ready while the
    // game was closed, or in a frame the manager did not redraw, shows it at once.
    if (primary) SetState(primarySwitch, primary->OnCooldown() ? 0 : 1);
    if (secondary) SetState(secondarySwitch, secondary->OnCooldown() ? 0 : 1);
    SuperheroManager* heroes = SuperheroManager::Instance();
    SetState(superheroLock, look(heroes && heroes->SelectedSuperhero()));
}

}  // namespace km
