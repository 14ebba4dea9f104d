/*
 * Keeps a roster of inactive superhero copies, remembers the selected one by a saved index, and
 * brings a fresh copy of it into battle on request. Awake builds the roster before the selection
 * is read, since an index is valid only against the roster's size. A summon has two halves:
 * TrySpawnSuperhero checks the conditions and sets the deadlines, then a timeout calls Spawn, with
 * summoning_ covering the gap. Update uses wasOnCooldown_ to catch the moment a cooldown ends,
 * then redraws the button.
 */
#include "abilities/SuperheroManager.h"

#include <algorithm>

#include "abilities/Powerup.h"
#include "abilities/Superhero.h"
#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/HeroArmy.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "presentation/GraphicsSwitch.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(SuperheroManager);

void SuperheroInfoDisplayer::Visit(FieldVisitor& v) {
    v.Field("switch", switch_);
    v.Field("timer", timer);
    v.Field("cover", cover);
    v.Field("icon", icon);
}

void SuperheroManager::Visit(FieldVisitor& v) {
    v.TemplateField("superheros", superheros);
    v.Field("spawnEffect", spawnEffect);
    v.TemplateField("spawnEffectTemplate", spawnEffectTemplate);
    v.Field("readySound", readySound);
    v.Field("spawnDelay", spawnDelay);
    v.Field("display", display);
    v.Field("summonAfter", summonAfter);
}

// ---- the roster ----

// Dormant copies under an inactive holder: built from the templates so the selection screen
// reads exactly what a summon brings, but never awake, so none fights, saves or subscribes.
void SuperheroManager::BuildRoster() {
    roster_.clear();
    rosterIds_.clear();
    GameObject* holder = gameObject()->scene().CreateObject("Roster", gameObject());
    // The holder goes inactive before the copies are made under it; done afterwards, they could
    // wake on creation.
    holder->SetActive(false);
    rosterHolder_ = Ref<GameObject>(holder);
    for (const std::string& id : superheros) {
        GameObject* g =
            ContentLibrary::Get().Instantiate(gameObject()->scene(), id, {}, {}, holder);
        Superhero* s = g ? g->GetComponent<Superhero>() : nullptr;
        if (!s) {
            Log::Error("superheroes: template '" + id + "' is not a Superhero; left out");
            if (g) g->scene().Destroy(g);
            continue;
        }
        if (IndexOfName(s->name) != -1) {
            Log::Error("superheroes: two superheroes are named '" + s->name +
                       "' and would share their saved state; the second is left out");
            g->scene().Destroy(g);
            continue;
        }
        // Both lists grow together, so one index serves both. A left-out template takes no slot:
        // if the second of three is left out, the third gets index 1, and that is the number
        // saved.
        roster_.emplace_back(s);
        rosterIds_.push_back(id);
    }
}

Superhero* SuperheroManager::At(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return roster_[static_cast<size_t>(i)].Get();
}

int SuperheroManager::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Superhero* s = At(i); s && s->name == name) return i;
    return -1;
}

int SuperheroManager::IndexOf(const Superhero* hero) const {
    return hero ? IndexOfName(hero->name) : -1;
}

// ---- selection ----

// A damaged save may name no superhero or one past the list; nothing is selected then.
int SuperheroManager::Index() const {
    const int i = SaveHandler::GetSavedInt(kIndexKey, -1);
    return i >= 0 && i < Count() ? i : -1;
}

Superhero* SuperheroManager::SelectedSuperhero() const {
    return At(Index());
}

bool SuperheroManager::SelectSuperhero(Superhero* hero, bool ignoreCooldown) {
    const int i = IndexOf(hero);
    if (i < 0) return false;
    // Both sides must be off cooldown: a cooling superhero can't be picked, and a cooling
    // selection can't be swapped away to skip its wait.
    if (!ignoreCooldown) {
        if (hero->OnCooldown()) return false;
        if (Superhero* current = SelectedSuperhero(); current && current->OnCooldown())
            return false;
    }
    // Compared before the save is written, because Index() reads that save; afterwards the two
    // would match and no change would be seen.
    const bool changed = i != Index();
    SaveHandler::SetInt(kIndexKey, i, false);
    // Takes over the new choice's state, so Update does not mistake a switch from a cooling
    // superhero to a ready one for a cooldown that just ended.
    wasOnCooldown_ = At(i)->OnCooldown();
    if (changed) onSelectionChanged.Invoke();
    return true;
}

// ---- summoning ----

Superhero* SuperheroManager::Spawned() const {
    Superhero* s = spawned_.Get();
    return s && !s->IsDestroying() ? s : nullptr;
}

bool SuperheroManager::HeroOnCooldown() const {
    Superhero* s = SelectedSuperhero();
    // The cooldown runs from the tap, so it is already counting during the stay; the last two
    // tests keep this false until the superhero has left.
    return s && s->OnCooldown() && !IsOnField() && !summoning_;
}

void SuperheroManager::ResetCooldown() {
    // wasOnCooldown_ stays as it is, so the next Update that finds no cooldown left still plays
    // the sound and raises onReady.
    if (Superhero* s = SelectedSuperhero()) s->SetWhenCanUse(Utils::DateTimeNowCached());
}

HeroArmy* SuperheroManager::Army() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc && !loc->IsDestroying() ? loc->heroArmy.Get() : nullptr;
}

bool SuperheroManager::TrySpawnSuperhero() {
    const int index = Index();
    Superhero* hero = At(index);
    if (!hero || hero->OnCooldown()) return false;
    // A reset cooldown must not let a second one join the first.
    if (IsOnField() || summoning_) return false;
    HeroArmy* army = Army();
    if (!army) {
        Log::Warning("superheroes: no open location to summon '" + hero->name + "' to");
        return false;
    }
    onSummon.Invoke(*hero);
    const DateTime now = Utils::DateTimeNowCached();
    hero->SetWhenDesummoned(now.AddSeconds(Superhero::kSummonTime));
    hero->SetWhenCanUse(now.AddSeconds(hero->CurrentCooldownLength()));
    wasOnCooldown_ = true;
    if (GameObject* at = army->HeroSpawnpoint()) {
        if (!hero->arrivalEffect.empty())
            Powerup::SpawnAbilityEffect("SuperheroSpawn:" + hero->name, hero->arrivalEffect,
                                        at->transform().position(), at);
        else
            Powerup::SpawnAbilityEffect(spawnEffect, spawnEffectTemplate,
                                        at->transform().position(), at);
    }
    // Spawned() is still null during the delay, so this flag is what turns a second tap away if
    // the cooldown is reset meanwhile.
    summoning_ = true;
    Ref<SuperheroManager> self(this);
    // The index is captured, so a change of selection during the delay does not alter who arrives.
    // The Ref is resolved when the timer fires, and nothing is spawned if the manager is gone by
    // then.
    Utils::SetTimeout(
        [self, index] {
            if (SuperheroManager* m = self.Get()) m->Spawn(index);
        },
        spawnDelay);
    return true;
}

void SuperheroManager::Spawn(int index) {
    // Cleared ahead of the early returns; left set, it would block every later summon.
    summoning_ = false;
    Superhero* hero = At(index);
    HeroArmy* army = Army();
    if (!hero) return;
    if (!army) {
        // The location closed within the summon's moment: the superhero never came, so its
        // stay ends now; the cooldown it spent stays spent, as for one that left early.
        hero->SetWhenDesummoned(Utils::DateTimeNowCached());
        Log::Warning("superheroes: the location closed before '" + hero->name + "' arrived");
        return;
    }
    GameObject* at = army->HeroSpawnpoint();
    const Vector3 where = at ? at->transform().position() : Vector3{};
    GameObject* g = ContentLibrary::Get().Instantiate(
        army->gameObject()->scene(), rosterIds_[static_cast<size_t>(index)], where, {}, nullptr);
    Superhero* s = g ? g->GetComponent<Superhero>() : nullptr;
    if (!s) return;
    // As strong as the player has grown, like every fighter a powerup brings.
    const int level = std::max(s->stats.defaultLevel,
                               GameStateLink::PlayerLevel() * GameStateLink::PowerPerLevel());
    // The higher level wins: a default of 5 against player level 4 times 2 per level gives 8.
    // Health is filled after the level is set, so it matches the maximum at that level.
    s->SetLevel(level, level);
    s->stats.CurrentHP = s->stats.MaxHP();
    spawned_ = Ref<Superhero>(s);
    army->ToBattle(s);
    // Exactly at the spawn point, not scattered along it like workshop heroes.
    if (EntityBody* b = s->body.Get())
        b->Blink(where);
    else
        s->transform().SetPosition(where);
    onArrived.Invoke(*s);
}

void SuperheroManager::NoteLeft(Superhero& hero) {
    // Roster copies and repeated calls stop here. As spawned_ is emptied before onLeft, a
    // departure is reported once and listeners already see the field free.
    if (spawned_.Get() != &hero) return;
    spawned_ = {};
    // Gone before its stay ended (died, its wave won, the location closed): the stay is over.
    if (hero.WhenDesummoned() > Utils::DateTimeNowCached())
        hero.SetWhenDesummoned(Utils::DateTimeNowCached());
    onLeft.Invoke(hero);
}

// ---- display ----

void SuperheroManager::Display(const SuperheroInfoDisplayer& d) const {
    Superhero* s = SelectedSuperhero();
    if (!s) {
        if (GraphicsSwitch* sw = d.switch_.Get(); sw && sw->State() != 1) sw->SetState(1);
        if (Image* c = d.cover.Get()) c->SetFillAmount(0);
        if (Timer* t = d.timer.Get()) t->Hide();
        return;
    }
    // Clamped at 0, so a negative share reads as ready. With 0.25 of a 120-second cooldown left,
    // the cover fills to 0.25 and the timer shows 30 seconds.
    const float normalized = std::max(0.0f, s->CooldownNormalized());
    const bool cooling = normalized > 0;
    if (Image* i = d.icon.Get()) {
        const std::string& sprite = cooling ? s->lockedAbilityIcon : s->abilityIcon;
        if (!sprite.empty() && i->sprite() != sprite) i->SetSprite(sprite);
    }
    if (GraphicsSwitch* sw = d.switch_.Get(); sw && sw->State() != (cooling ? 0 : 1))
        sw->SetState(cooling ? 0 : 1);
    if (Timer* t = d.timer.Get()) {
        if (cooling)
            t->ShowTime(normalized * s->CurrentCooldownLength());
        else
            t->Hide();
    }
    if (Image* c = d.cover.Get()) c->SetFillAmount(normalized);
}

// ---- lifecycle ----

void SuperheroManager::Awake() {
    instance_ = Ref<SuperheroManager>(this);
    BuildRoster();
    // Selecting the saved one again raises no event, as the index is unchanged, but it sets
    // wasOnCooldown_. With none selected the call is refused and changes nothing.
    SelectSuperhero(SelectedSuperhero(), true);
    // The superhero on the field is never saved: one summoned before the game closed has left.
    const DateTime now = Utils::DateTimeNowCached();
    for (const auto& r : roster_)
        if (Superhero* s = r.Get(); s && s->WhenDesummoned() > now) s->SetWhenDesummoned(now);
}

void SuperheroManager::Start() {
    Superhero* s = SelectedSuperhero();
    wasOnCooldown_ = s && s->OnCooldown();
    if (summonAfter >= 0) {
        Ref<SuperheroManager> self(this);
        Utils::SetTimeout(
            [self] {
                if (SuperheroManager* m = self.Get()) m->TrySpawnSuperhero();
            },
            summonAfter);
    }
}

void SuperheroManager::Update() {
    for (const auto& r : roster_)
        if (Superhero* s = r.Get()) s->HoldDeadlines();
    if (Superhero* s = SelectedSuperhero()) {
        const float normalized = s->CooldownNormalized();
        // Holds just in the frame where the cooldown is first seen at 0, since wasOnCooldown_ is
        // brought up to date right after.
        if (normalized <= 0 && wasOnCooldown_) {
            if (!readySound.empty()) BattleSounds::Play(readySound);
            onReady.Invoke();
        }
        wasOnCooldown_ = normalized > 0;
    }
    Display(display);
}

void SuperheroManager::OnDestroy() {
    // The one on the field goes with its location; nothing of it is kept.
    spawned_ = {};
    summoning_ = false;
}

}  // namespace km
