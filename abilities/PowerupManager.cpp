/*
 * Runs the two powerup slots of the battle screen and the button that trades a video for a
 * cooldown reset. A slot is only an index into `powerups` kept in the save, so each read resolves
 * it again and no slot pointer is cached here. Taps go through the unleash methods, and a powerup
 * that fires has the slot switches redrawn. Covers, icons and timers are instead refreshed each
 * frame from the powerup's cooldown. The video button polls the manager and the superhero manager
 * for its look, and on a reward resets both.
 */
#include "abilities/PowerupManager.h"

#include "abilities/SuperheroManager.h"

#include <algorithm>
#include <string>

#include "abilities/BoosterManager.h"
#include "abilities/Powerup.h"
#include "abilities/Powerups.h"
#include "battle/EnemyArmy.h"
#include "battle/HeroArmy.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "presentation/GraphicsSwitch.h"
#include "services/GameUtils.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(PowerupManager);
KM_REGISTER_COMPONENT(PowerupAd);

namespace {
// These keys find the slots in existing saves: under a renamed key the lookup falls back to -1 and
// the slot reads as empty.
constexpr const char* kPrimaryKey = "SelectedPowerup1";
constexpr const char* kSecondaryKey = "SelectedPowerup2";
}  // namespace

void PowerupManager::Visit(FieldVisitor& v) {
    v.Field("powerups", powerups);
    v.Field("primaryTimer", primaryTimer);
    v.Field("secondaryTimer", secondaryTimer);
    v.Field("primaryCover", primaryCover);
    v.Field("secondaryCover", secondaryCover);
    v.Field("primaryIcon", primaryIcon);
    v.Field("secondaryIcon", secondaryIcon);
    v.Field("primarySwitch", primarySwitch);
    v.Field("secondarySwitch", secondarySwitch);
    v.Field("primaryButton", primaryButton);
    v.Field("secondaryButton", secondaryButton);
}

// The listeners hold a Ref and test it on each tap, so a tap that finds no manager does nothing.
void PowerupManager::Awake() {
    instance_ = Ref<PowerupManager>(this);
    Ref<PowerupManager> self(this);
    if (Button* b = primaryButton.Get())
        b->onClick.AddListener([self] {
            if (PowerupManager* m = self.Get()) m->UnleashCurrent();
        });
    if (Button* b = secondaryButton.Get())
        b->onClick.AddListener([self] {
            if (PowerupManager* m = self.Get()) m->UnleashSecondary();
        });
}

void PowerupManager::Start() {
    RedrawIcons();
    // The arrow booster fires its volleys through the first powerup, an arrow rain.
    if (BoosterManager* boosters = BoosterManager::Instance())
        if (auto* rain =
                powerups.empty() ? nullptr : dynamic_cast<ArrowRain*>(powerups.front().Get()))
            boosters->volleySource = rain;
}

// Clears the booster's source only when it is one of this manager's own powerups, so a source set
// from elsewhere stays.
void PowerupManager::OnDestroy() {
    if (BoosterManager* boosters = BoosterManager::Instance())
        for (const auto& p : powerups)
            if (auto* rain = dynamic_cast<ArrowRain*>(p.Get());
                rain && boosters->volleySource == rain)
                boosters->volleySource = nullptr;
}

// A damaged save may name no powerup or one past the list; the slot is empty then.
Powerup* PowerupManager::AtSlot(const char* key) const {
    // The save holds a position, not a name: reordering `powerups` changes what existing saves
    // select. With four powerups, 0 to 3 are valid.
    const int i = SaveHandler::GetSavedInt(key, -1);
    if (i < 0 || i >= static_cast<int>(powerups.size())) return nullptr;
    return powerups[static_cast<size_t>(i)].Get();
}

Powerup* PowerupManager::Primary() const {
    return AtSlot(kPrimaryKey);
}
Powerup* PowerupManager::Secondary() const {
    return AtSlot(kSecondaryKey);
}

bool PowerupManager::PrimaryOnCooldown() const {
    Powerup* p = Primary();
    return p && p->OnCooldown();
}
bool PowerupManager::SecondaryOnCooldown() const {
    Powerup* p = Secondary();
    return p && p->OnCooldown();
}

// Puts a powerup into a slot and sets that slot's switch. Without `ignoreCooldown`, neither the
// incoming powerup nor the one it replaces may be cooling, so a swap cannot dodge a cooldown. A
// null powerup or one not in the list changes nothing.
void PowerupManager::SelectPowerup(Powerup* p, bool asSecondary, bool ignoreCooldown) {
    if (!p) return;
    Powerup* current = asSecondary ? Secondary() : Primary();
    if (!ignoreCooldown && (p->OnCooldown() || (current && current->OnCooldown()))) return;
    auto it = std::find_if(powerups.begin(), powerups.end(),
                           [p](const Ref<Powerup>& r) { return r.Get() == p; });
    if (it == powerups.end()) return;
    const int i = static_cast<int>(it - powerups.begin());
    // One powerup may not fill both slots: if the primary slot holds index 2, asking for 2 as
    // secondary returns before anything is saved.
    const int other = SaveHandler::GetSavedInt(asSecondary ? kPrimaryKey : kSecondaryKey, -1);
    if (i == other) return;
    SaveHandler::SetInt(asSecondary ? kSecondaryKey : kPrimaryKey, i, false);
    if (GraphicsSwitch* s = (asSecondary ? secondarySwitch : primarySwitch).Get())
        s->SetState(p->OnCooldown() ? 0 : 1);
}

// Only the powerups now in the slots are reset; others keep their cooldown.
void PowerupManager::ResetCooldown() {
    const DateTime now = Utils::DateTimeNowCached();
    for (Powerup* p : {Primary(), Secondary()})
        if (p) p->SetWhenCanUse(now);
}

// Selects each slot's own powerup again, which writes back the same index and brings the switch up
// to date. Cooldowns must be ignored here, or a cooling slot would return early and never get
// state 0. An empty slot leaves its switch as it was.
void PowerupManager::RedrawIcons() {
    SelectPowerup(Primary(), false, true);
    SelectPowerup(Secondary(), true, true);
}

// A false result from Unleash leaves the switches untouched.
void PowerupManager::UnleashCurrent() {
    if (Powerup* p = Primary(); p && p->Unleash()) RedrawIcons();
}

void PowerupManager::UnleashSecondary() {
    if (Powerup* p = Secondary(); p && p->Unleash()) RedrawIcons();
}

// The open location's armies: a scene may hold more than one location's field while the map
// moves on, and only the open one is fought.
EnemyArmy* PowerupManager::Enemies() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    // Null without an open location or while it is being destroyed, so callers must check the
    // result.
    return loc && !loc->IsDestroying() ? loc->enemyArmy.Get() : nullptr;
}
HeroArmy* PowerupManager::Heroes() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc && !loc->IsDestroying() ? loc->heroArmy.Get() : nullptr;
}

// Draws one slot from the share of cooldown left. With a current cooldown of 40 and 0.25 left, the
// cover fills to a quarter and the timer shows 10. An empty slot gets a bare cover and no timer
// but keeps its last icon.
void PowerupManager::ShowSlot(Powerup* p, const Ref<Image>& cover, const Ref<Image>& icon,
                              const Ref<Timer>& timer) {
    const float normalized = p ? std::max(0.0f, p->CooldownNormalized()) : 0.0f;
    if (Image* c = cover.Get()) c->SetFillAmount(normalized);
    if (Image* i = icon.Get(); i && p) {
        const std::string& sprite = normalized > 0 ? p->iconLocked : p->iconActive;
        // Runs each frame, so the sprite is set only when it differs.
        if (!sprite.empty() && i->sprite() != sprite) i->SetSprite(sprite);
    }
    if (Timer* t = timer.Get()) {
        if (p && normalized > 0)
            t->ShowTime(p->CurrentCooldown() * normalized);
        else
            t->Hide();
    }
}

void PowerupManager::Update() {
    ShowSlot(Primary(), primaryCover, primaryIcon, primaryTimer);
    ShowSlot(Secondary(), secondaryCover, secondaryIcon, secondaryTimer);
}

// ---------------------------------------------------------------------------------------
// PowerupAd

void PowerupAd::Visit(FieldVisitor& v) {
    v.Field("graphicsSwitch", graphicsSwitch);
}

void PowerupAd::Awake() {
    Ref<PowerupAd> self(this);
    if (Button* b = gameObject()->GetComponent<Button>())
        b->onClick.AddListener([self] {
            if (PowerupAd* ad = self.Get()) ad->TryReset();
        });
}

// Worth a video when a slot cools down and the selected superhero cools down off the field
// (a ready one would waste its half of the reset). With no superhero chosen (or none in the
// game) that half cannot apply, and a cooling slot is reason enough.
bool PowerupAd::CanWatch() const {
    PowerupManager* m = PowerupManager::Instance();
    if (!m || !(m->PrimaryOnCooldown() || m->SecondaryOnCooldown())) return false;
    SuperheroManager* heroes = SuperheroManager::Instance();
    return !heroes || !heroes->SelectedSuperhero() || heroes->HeroOnCooldown();
}

void PowerupAd::TryReset() {
    if (GameUtils::IsWatchingAd()) return;
    // The callback captures nothing and looks the managers up when the video ends, so it does not
    // depend on this button still existing.
    GameUtils::DisplayAd("reset_cooldown", [](bool rewarded) {
        if (!rewarded) return;
        if (PowerupManager* m = PowerupManager::Instance()) {
            // The reset must come before the redraw, which reads the cooldowns to choose the
            // switch states.
            m->ResetCooldown();
            m->RedrawIcons();
        }
        if (SuperheroManager* heroes = SuperheroManager::Instance()) heroes->ResetCooldown();
    });
}

// Cooldowns run out without any event reaching this button, so its state is polled, and the switch
// is touched only on a change.
void PowerupAd::Update() {
    if (GraphicsSwitch* s = graphicsSwitch.Get()) {
        const int state = CanWatch() ? 1 : 0;
        if (s->State() != state) s->SetState(state);
    }
}

}  // namespace km
