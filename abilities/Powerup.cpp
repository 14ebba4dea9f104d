/*
 * Gives a powerup its ways to be unlocked, its saved cooldown and its use. Awake builds the unlock
 * from content values, and Unleash passes through StartCooldown, which decides whether a use is
 * allowed and saves the date of the next one. Readiness is not stored as a flag: it is worked out
 * from that date and the cached current time whenever asked. Update watches for the moment a
 * selected powerup becomes ready and has the manager redraw the icons.
 */
#include "abilities/Powerup.h"

#include <algorithm>

#include "abilities/PowerupManager.h"
#include "battle/BattleSounds.h"
#include "battle/PremiumStats.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "presentation/ParticleManager.h"
#include "workshop/Cost.h"
#include "workshop/UnlockMethod.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(Powerup);

void Powerup::Visit(FieldVisitor& v) {
    v.Field("displayName", displayName);
    v.Field("dmgText", dmgText);
    v.Field("abilityText", abilityText);
    v.Field("iconActive", iconActive);
    v.Field("iconLocked", iconLocked);
    v.Field("unlockLevel", unlockLevel);
    v.Field("unlockDiamonds", unlockDiamonds);
    v.Field("unlockAds", unlockAds);
    v.Field("onStartSound", onStartSound);
    v.Field("unleashAfter", unleashAfter);
}

void Powerup::Start() {
    if (unleashAfter < 0) return;
    // The timeout may fire after the powerup is gone, so it holds a Ref and checks it instead of
    // using this.
    Ref<Powerup> self(this);
    Utils::SetTimeout(
        [self] {
            if (Powerup* p = self.Get()) p->Unleash();
        },
        unleashAfter);
}

// The level is always one of the ways; diamonds and videos join only when their value is not -1.
void Powerup::Awake() {
    std::vector<std::shared_ptr<UnlockMethod>> methods;
    methods.push_back(std::make_shared<LevelUnlock>(unlockLevel));
    if (unlockDiamonds != -1) {
        std::string item = "unlocked_powerup_" + displayName;
        // Spaces become underscores in the spending label only: a display name of "Ice Wall" gives
        // "unlocked_powerup_Ice_Wall", while the save name keeps its space.
        std::replace(item.begin(), item.end(), ' ', '_');
        auto cost = std::make_shared<RCCost>(unlockDiamonds, item, Cost::LinearGrowth(1));
        cost->AddMultipler([](double p) {
            return p * static_cast<double>(static_cast<float>(RemoteConfig::diamondPriceMultipler));
        });
        methods.push_back(std::make_shared<CostUnlock>(displayName + "_unlock", cost));
    }
    if (unlockAds != -1) {
        auto ads =
            std::make_shared<AdsUnlock>(displayName + "_unlock", "unlocked_powerup", unlockAds);
        // The product is cut to a whole number of videos: 3 at a multiplier of 1.5 is 4.5 and
        // becomes 4.
        ads->multiplerFunction = [](int32_t n) {
            return static_cast<int32_t>(static_cast<float>(n) *
                                        static_cast<float>(RemoteConfig::adPriceMultipler));
        };
        methods.push_back(ads);
    }
    unlock = std::make_shared<MultipleUnlock>(std::move(methods));
}

DateTime Powerup::WhenCanUse() const {
    return SaveHandler::GetSavedDatetime(gameObject()->name(), DateTime{});
}
// Quick save: a cooldown must survive the game being killed right after the tap.
void Powerup::SetWhenCanUse(DateTime value) {
    SaveHandler::SetDateTime(gameObject()->name(), value, true);
}

bool Powerup::HasSeen() const {
    return SaveHandler::GetSavedInt(gameObject()->name() + "_seen", 0) == 1;
}
void Powerup::SetHasSeen(bool seen) {
    SaveHandler::SetInt(gameObject()->name() + "_seen", seen ? 1 : 0, false);
}

float Powerup::CurrentCooldown() const {
    return PremiumStats::PowerupCooldownSeconds();
}

// With 30 of 120 seconds left this is 0.25; a minute after the end it is -0.5, as only the top is
// clamped. A full cooldown of zero avoids the division and gives 1 or 0.
float Powerup::CooldownNormalized() const {
    const float left = static_cast<float>(WhenCanUse().SecondsSince(Utils::DateTimeNowCached()));
    const float full = CurrentCooldown();
    return full > 0 ? std::min(left / full, 1.0f) : (left > 0 ? 1.0f : 0.0f);
}

bool Powerup::IsSelected() const {
    PowerupManager* m = PowerupManager::Instance();
    return m && (m->Primary() == this || m->Secondary() == this);
}

bool Powerup::IsUnlocked() const {
    return unlock && unlock->IsUnlocked();
}
bool Powerup::IsAlertable() const {
    return IsUnlocked() && !HasSeen();
}

// Saves only when the date lies too far ahead, so calling it every frame normally writes nothing.
// It also shortens a running cooldown when the full length drops, say from 120 to 110 seconds.
void Powerup::HoldToFullCooldown() {
    const DateTime now = Utils::DateTimeNowCached();
    const DateTime latest = now.AddSeconds(CurrentCooldown());
    if (WhenCanUse() > latest) SetWhenCanUse(latest);
}

// Every refusal comes before the date is saved, so a refused use costs nothing and plays no sound.
bool Powerup::StartCooldown() {
    HoldToFullCooldown();
    const DateTime now = Utils::DateTimeNowCached();
    if (WhenCanUse() > now) return false;
    // A paused battle would take the cooldown and give little or nothing for it: no volley
    // falls while it is paused, and the effects' timeouts, set at the paused time scale, would
    // run out in real seconds while the battle stands still.
    if (SpawnedLocation::AnyPaused()) return false;
    SetWhenCanUse(now.AddSeconds(CurrentCooldown()));
    if (!onStartSound.empty()) BattleSounds::Play(onStartSound);
    return true;
}

GameObject* Powerup::SpawnAbilityEffect(const std::string& name, const std::string& effectTemplate,
                                        Vector3 at, GameObject* parent) {
    ParticleManager* particles = ParticleManager::Instance();
    if (!particles || name.empty()) return nullptr;
    const bool listed =
        std::any_of(particles->particles.begin(), particles->particles.end(),
                    [&](const ParticleManager::ParticlePrefab& p) { return p.prefabName == name; });
    // The added entry stays in the manager's list, so later calls with this name find it and do
    // not add it twice.
    if (!listed && !effectTemplate.empty()) particles->particles.push_back({name, effectTemplate});
    return particles->SpawnEffect(name, at, parent);
}

bool Powerup::Unleash() {
    return StartCooldown();
}

void Powerup::Update() {
    HoldToFullCooldown();
    const float normalized = CooldownNormalized();
    // A frame can land exactly on the end of the cooldown: that is ready too.
    if (normalized <= 0 && wasOnCooldown && IsSelected())
        if (PowerupManager* m = PowerupManager::Instance()) m->RedrawIcons();
    wasOnCooldown = normalized > 0;
}

}  // namespace km
