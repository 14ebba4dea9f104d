/*
 * Runs a superhero's stay on the field and answers questions about its cooldown, bonus, unlock and
 * prices. The deadlines are read from SaveHandler on each call under keys built from `name`, so
 * separate copies of one superhero agree without knowing each other. Awake prepares the stay,
 * Update corrects the deadlines, ends the stay when its time is up and draws the bar, and
 * OnDestroy reports the departure to the manager. Unlock and PowerupCost build their objects on
 * first use and keep them.
 */
#include "abilities/Superhero.h"

#include <algorithm>

#include "abilities/SuperheroManager.h"
#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/GoToEffect.h"
#include "battle/HeroArmy.h"
#include "battle/PremiumStats.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/render/SpriteRenderer.h"
#include "services/GameUtils.h"
#include "workshop/Cost.h"
#include "workshop/UnlockMethod.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(Superhero);

void Superhero::Visit(FieldVisitor& v) {
    Hero::Visit(v);
    v.Field("powerupLength", powerupLength);
    v.Field("abilityDescription", abilityDescription);
    v.Field("damageDescription", damageDescription);
    v.Field("heroPowerupDescription", heroPowerupDescription);
    v.Field("icon", icon);
    v.Field("abilityIcon", abilityIcon);
    v.Field("lockedAbilityIcon", lockedAbilityIcon);
    v.Field("timer", timer);
    v.Field("unlockLevel", unlockLevel);
    v.Field("unlockDiamonds", unlockDiamonds);
    v.Field("unlockAds", unlockAds);
    v.Field("powerupCostAds", powerupCostAds);
    v.Field("powerupCostDiamonds", powerupCostDiamonds);
    v.Field("enterSound", enterSound);
    v.TemplateField("arrivalEffect", arrivalEffect);
}

// ---- saved state ----
// Quick saves for the deadlines: a summon or a purchase must survive the game being killed
// right after the tap.

DateTime Superhero::WhenCanUse() const {
    return SaveHandler::GetSavedDatetime(name, DateTime{});
}
void Superhero::SetWhenCanUse(DateTime value) {
    SaveHandler::SetDateTime(name, value, true);
}
DateTime Superhero::WhenDesummoned() const {
    return SaveHandler::GetSavedDatetime(name + "_desummon", DateTime{});
}
void Superhero::SetWhenDesummoned(DateTime value) {
    SaveHandler::SetDateTime(name + "_desummon", value, true);
}
DateTime Superhero::PowerupEnd() const {
    return SaveHandler::GetSavedDatetime(name + "_powerup_end", DateTime{});
}
void Superhero::SetPowerupEnd(DateTime value) {
    SaveHandler::SetDateTime(name + "_powerup_end", value, true);
}
bool Superhero::HasSeen() const {
    return SaveHandler::GetSavedInt(name + "_seen", 0) == 1;
}
void Superhero::SetHasSeen(bool seen) {
    // Not a quick save, unlike the deadlines: losing it only makes the superhero alert the player
    // again.
    SaveHandler::SetInt(name + "_seen", seen ? 1 : 0, false);
}

// ---- derived ----

float Superhero::CurrentCooldownLength() const {
    return PremiumStats::HeroCooldownSeconds();
}

float Superhero::CooldownNormalized() const {
    // Capped at 1 but not held at 0: with a 300 s cooldown, 150 s left gives 0.5 and 60 s past the
    // end gives -0.2. A cooldown length of 0 or less avoids the division and gives just 1 or 0.
    const float left = static_cast<float>(WhenCanUse().SecondsSince(Utils::DateTimeNowCached()));
    const float full = CurrentCooldownLength();
    return full > 0 ? std::min(left / full, 1.0f) : (left > 0 ? 1.0f : 0.0f);
}

float Superhero::CooldownLeft() const {
    // Turns the capped share back into seconds, so the answer stays within one cooldown length
    // even before HoldDeadlines has corrected the saved date.
    return std::max(0.0f, CooldownNormalized()) * CurrentCooldownLength();
}

float Superhero::SummonTimeLeftNormalized() const {
    // Not clamped: a 20 s video at the start of a stay makes it 60 / 40 = 1.5, and it is negative
    // once the stay is over. Update clamps it for the bar.
    return static_cast<float>(WhenDesummoned().SecondsSince(Utils::DateTimeNowCached())) /
           kSummonTime;
}

bool Superhero::IsPoweredUp() const {
    return PowerupEnd() > Utils::DateTimeNowCached();
}

float Superhero::PowerupTimeLeft() const {
    const double left = PowerupEnd().SecondsSince(Utils::DateTimeNowCached());
    return left > 0 ? std::min(static_cast<float>(left), powerupLength) : 0.0f;
}

bool Superhero::IsSelected() const {
    SuperheroManager* m = SuperheroManager::Instance();
    Superhero* selected = m ? m->SelectedSuperhero() : nullptr;
    // Compared by name because the copy on the field and the manager's copy are different objects.
    return selected && selected->name == name;
}

bool Superhero::IsUnlocked() {
    return Unlock().IsUnlocked();
}
bool Superhero::IsAlertable() {
    return IsUnlocked() && !HasSeen();
}

UnlockMethod& Superhero::Unlock() {
    // Kept after the first call, so later changes to the unlock fields have no effect on this
    // copy.
    if (unlock_) return *unlock_;
    auto level = std::make_shared<LevelUnlock>(unlockLevel);
    std::shared_ptr<UnlockMethod> early;
    if (unlockAds != -1) {
        auto ads =
            std::make_shared<AdsUnlock>(name + "_unlock", "unlocked_now_superhero", unlockAds);
        // The factor is read from RemoteConfig at each call, so a newer value counts. The product
        // is cut to a whole number: 3 videos at 1.5 give 4.
        ads->multiplerFunction = [](int32_t n) {
            return static_cast<int32_t>(
                static_cast<float>(n) *
                static_cast<float>(RemoteConfig::superheroAdPriceMultipler));
        };
        early = ads;
    } else if (unlockDiamonds != -1) {
        std::string item = "unlocked_now_superhero_" + name;
        // Only the item name loses its spaces, so "Ice Queen" ends it as "Ice_Queen"; the save key
        // below keeps the name as it is.
        std::replace(item.begin(), item.end(), ' ', '_');
        auto cost = std::make_shared<RCCost>(unlockDiamonds, item, Cost::LinearGrowth(1));
        cost->AddMultipler([](double p) {
            return p * static_cast<double>(
                           static_cast<float>(RemoteConfig::superheroDiamondPriceMultipler));
        });
        early = std::make_shared<CostUnlock>(name + "_unlock", cost);
    }
    if (early)
        unlock_ = std::make_shared<MultipleUnlock>(
            std::vector<std::shared_ptr<UnlockMethod>>{level, early});
    else
        unlock_ = level;
    return *unlock_;
}

Cost& Superhero::PowerupCost() {
    if (powerupCost_) return *powerupCost_;
    // The diamond price is held at 0 or more because its field may be -1.
    if (powerupCostAds == -1)
        powerupCost_ = std::make_shared<RCCost>(std::max(0, powerupCostDiamonds),
                                                "superhero_powerup", Cost::LinearGrowth(1));
    else
        powerupCost_ =
            std::make_shared<AdsCost>(name + "_powerup_ads", "superhero_powerup", powerupCostAds);
    return *powerupCost_;
}

void Superhero::TryBuyPowerup(std::function<void(bool)> done) {
    if (IsPoweredUp()) {
        if (done) done(false);
        return;
    }
    // The card's copy may be asked again while a video for it runs; the price refuses then.
    const std::string who = name;
    const float length = powerupLength;
    // The callback holds the name and length instead of `this`, since a video may outlast this
    // copy. The bonus runs from the moment of payment, and listeners get the manager's copy, found
    // by name.
    PowerupCost().TryPay([who, length, done = std::move(done)](bool paid) {
        if (paid) {
            SaveHandler::SetDateTime(who + "_powerup_end",
                                     Utils::DateTimeNowCached().AddSeconds(length), true);
            if (SuperheroManager* m = SuperheroManager::Instance())
                if (Superhero* s = m->At(m->IndexOfName(who))) m->onPowerupBought.Invoke(*s);
        }
        if (done) done(paid);
    });
}

// A clock set back would leave more than a full length to wait; each deadline is held to one.
// A clock set forward needs nothing: the deadlines simply lie behind.
void Superhero::HoldDeadlines() {
    const DateTime now = Utils::DateTimeNowCached();
    // Saved only when the date is too far ahead, which avoids a quick save every frame. With a 300
    // s cooldown, a clock set back an hour could leave 3900 s to wait; this cuts it to 300.
    if (const DateTime latest = now.AddSeconds(CurrentCooldownLength()); WhenCanUse() > latest)
        SetWhenCanUse(latest);
    if (const DateTime latest = now.AddSeconds(powerupLength); PowerupEnd() > latest)
        SetPowerupEnd(latest);
    if (IsEnlisted) {
        // Video time must be counted here: after a 30 s video the limit is 70 s, and a limit of 40
        // would take the added time away at the next Update.
        const DateTime latest = now.AddSeconds(kSummonTime + adTimeAdded_);
        if (WhenDesummoned() > latest) SetWhenDesummoned(latest);
    }
}

// ---- on the field ----

void Superhero::Awake() {
    Hero::Awake();
    isBacking = false;
    adTimeAdded_ = 0;
    if (GameObject* bar = timer.Get()) {
        // The bar's full measures are taken before Update first changes them; every later size or
        // position is worked out from these.
        timerLeft_ = bar->transform().localPosition().x;
        if (auto* sprite = bar->GetComponent<SpriteRenderer>()) timerWidth_ = sprite->size().x;
    }

    BattleSounds::Play(enterSound);
    if (SpawnedLocation* loc = SpawnedLocation::Current())
        if (HeroArmy* army = loc->heroArmy.Get())
            for (const auto& u : army->units)
                if (auto* h = dynamic_cast<Hero*>(u.Get())) h->OnSuperheroEnter();

    Ref<Superhero> self(this);
    auto bonus = std::make_shared<StatusEffect>(1.0f, -1.0f);
    // The bonus is tested at each hit, so one bought during the stay works at once and one that
    // runs out stops without removing the effect. A hit of 100 becomes 150.
    bonus->SetDamageHook(StatusEffect::EffectHook::ModifyGivenDamage, [self](DamageSource& source) {
        if (Superhero* s = self.Get(); s && s->IsPoweredUp()) source.amount *= kPoweredUpDamage;
        return false;
    });
    AddEffect(bonus);

    adTimeSubscription_ = GameUtils::SubscribeToAdTime([self](float seconds) {
        if (Superhero* s = self.Get()) s->OnAdTime(seconds);
    });
}

void Superhero::OnAdTime(float seconds) {
    // Written as a negation so that NaN is refused too. One already walking home gets no more
    // time.
    if (!(seconds > 0) || isBacking) return;
    adTimeAdded_ += seconds;
    SetWhenDesummoned(WhenDesummoned().AddSeconds(seconds));
}

void Superhero::Update() {
    Hero::Update();
    if (IsDestroying() || stats.isDead) return;
    HoldDeadlines();
    // The end waits while a video runs, so its seconds can still be added before the superhero is
    // sent away.
    if (!isBacking && IsEnlisted && WhenDesummoned() <= Utils::DateTimeNowCached() &&
        !GameUtils::IsWatchingAd())
        BanishAnimation();
    if (GameObject* bar = timer.Get()) {
        const float left = std::clamp(SummonTimeLeftNormalized(), 0.0f, 1.0f);
        auto* sprite = bar->GetComponent<SpriteRenderer>();
        if (sprite && timerWidth_ > 0) {
            // The width always comes from the full one: 10 s left of 40 makes a bar of width 2
            // into 0.5. The size is set only when it differs.
            const Vector2 size = sprite->size();
            if (size.x != timerWidth_ * left) sprite->SetSize({timerWidth_ * left, size.y});
        } else {
            Vector3 p = bar->transform().localPosition();
            // At half the stay the bar has moved 1.425 units left of where it began.
            p.x = timerLeft_ - 2.85f * (1 - left);
            bar->transform().SetLocalPosition(p);
        }
    }
}

void Superhero::BanishAnimation() {
    if (isBacking) return;
    // Set first, so that later Updates do not start the walk again.
    isBacking = true;
    GameUtils::UnsubscribeAdTime(adTimeSubscription_);
    adTimeSubscription_ = 0;
    if (EntityBody* b = body.Get()) b->DisableCollider();
    HeroArmy* army = nullptr;
    if (SpawnedLocation* loc = SpawnedLocation::Current()) army = loc->heroArmy.Get();
    GameObject* home = army ? army->spawnpoint.Get() : nullptr;
    if (!home) {
        // Nowhere to walk to: it goes at once rather than standing in the field for ever.
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    // The object is destroyed on arrival, unless something else is already destroying it.
    AddEffect(std::make_shared<GoToEffect>(
        home->transform().position(),
        [](Entity& e) {
            if (!e.IsDestroying()) e.gameObject()->scene().Destroy(e.gameObject());
        },
        0.1f));
}

void Superhero::OnDestroy() {
    // Covers a superhero destroyed without BanishAnimation, whose subscription is still open.
    GameUtils::UnsubscribeAdTime(adTimeSubscription_);
    adTimeSubscription_ = 0;
    // The manager is told before the base class cleans up, while this object is still whole.
    if (SuperheroManager* m = SuperheroManager::Instance()) m->NoteLeft(*this);
    Hero::OnDestroy();
}

}  // namespace km
