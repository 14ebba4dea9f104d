// The workshop's progression: connecting it to its description, its five stored stats and
// their prices, the rack slots its level opens, the prize for maxing it out, its share of
// the expected gold, its purchase and its information panel.

#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/Weapon.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "tutorial/TutorialSteps.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/ItemSlot.h"
#include "workshop/SkinCards.h"
#include "workshop/LevelableStat.h"
#include "workshop/NumberTexts.h"
#include "workshop/StageTimer.h"
#include "workshop/StageUpgradeScreen.h"
#include "world/SpawnedLocation.h"

namespace km {

namespace {

// A panel text from content with its {key} places filled; an unknown key stays as written.
std::string Fill(const std::string& text, std::initializer_list<std::pair<const char*, std::string>> values) {
    // Each key is searched from just behind the last value put in, so a value that holds its own
    // token is not filled again and the loop ends. Keys are handled in the order given, and a
    // later key does look inside values placed earlier.
    std::string out = text;
    for (const auto& [key, value] : values) {
        const std::string token = std::string("{") + key + "}";
        for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
            out.replace(at, token.size(), value);
    }
    return out;
}

}  // namespace

// What the workshop reads from its skin's hero template without making a hero.
struct HeroWorkshop::HeroTemplate {
    // These defaults are also what a missing skin or an id unknown to the library yields: an empty
    // name and no weapon damage, which makes DPS() zero.
    std::string name;
    Entity::Stats stats;
    double weaponDPS = 0;
    double weaponDamage = 0;

    // Takes the combined level: callers add the unlock bonus to the stat level themselves.
    double DPSAtLevel(int level) const {
        return static_cast<double>(stats.AttackSpeedMultAtLevel(level)) *
               stats.AttackDamageMultAtLevel(level) * weaponDPS;
    }
};

namespace {

// Without a game manager the fallback is the float 1.15 widened to double, which is not quite the
// double 1.15.
double RewardExponent() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->rewardExponent : static_cast<double>(1.15f);
}

// The panel asks every frame, so a text equal to the one shown is not set again. An absent label
// is skipped.
void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(text);
}

void SetShown(const Ref<GameObject>& object, bool shown) {
    if (GameObject* g = object.Get(); g && g->activeSelf() != shown) g->SetActive(shown);
}

}  // namespace

// ---------------- the hero template ----------------

const HeroWorkshop::HeroTemplate& HeroWorkshop::Template() const {
    // Handed out by reference, so it has to outlive the call; a local would leave the caller with
    // a dangling name.
    static const HeroTemplate empty;
    HeroSkinManager::HeroSkin* skin = Skin();
    return skin ? TemplateOf(skin->heroPrefab) : empty;
}

const HeroWorkshop::HeroTemplate& HeroWorkshop::TemplateOf(const std::string& id) {
    // Per library: tests install libraries of their own. Looked up without copying the id,
    // as the panels and stat texts ask every frame.
    static std::map<const ContentLibrary*, std::map<std::string, HeroTemplate, std::less<>>> cache;
    const ContentLibrary& content = ContentLibrary::Get();
    // Map nodes don't move when others are added, so references returned earlier stay valid as the
    // cache grows. An id the library lacks is remembered too, with the default values.
    auto& templates = cache[&content];
    if (auto it = templates.find(id); it != templates.end()) return it->second;
    HeroTemplate made;
    if (content.HasTemplate(id)) {
        // Built in a scratch scene that never wakes, the way content is validated.
        Scene scratch;
        scratch.SuspendAwake();
        if (GameObject* g = content.Instantiate(scratch, id, {}, {}, nullptr))
            if (auto* e = g->GetComponent<Entity>()) {
                // Copied out because the scratch scene, with the entity and its weapon, ends with
                // this block.
                made.name = e->name;
                made.stats = e->stats;
                if (Weapon* w = e->weapon.Get()) {
                    made.weaponDPS = w->DPS();
                    made.weaponDamage = w->Damage();
                }
            }
    }
    return templates.emplace(id, std::move(made)).first->second;
}

const std::string& HeroWorkshop::HeroName() const {
    return Template().name;
}

HeroSkinManager::HeroSkin* HeroWorkshop::Skin() const {
    // Looked up anew on each call, so a skin id changed in `info` takes effect at the next read of
    // the name, the stats or the damage.
    HeroSkinManager* manager = HeroSkinManager::Instance();
    return manager ? manager->Find(info.heroClass, info.SkinId()) : nullptr;
}

// ---------------- derived values ----------------

std::string HeroWorkshop::SavePrefix() const {
    // Every stored stat key starts with this, for example "...2_dmg" for the damage level of the
    // workshop whose ID is 2. Changing any part of it makes the levels already saved unreachable.
    return SpawnedLocation::CurrentSavePrefix() + std::to_string(ID()) + "_";
}

// Sum of the four upgrade stats; Bought is not counted. Stats not made yet add nothing, so the
// level is 0 before ConnectInfo. With 50 levels for each stat the sum reaches 200.
int HeroWorkshop::Level() const {
    int sum = 0;
    for (const auto* s : {&healthLevel, &damageLevel, &critLevel, &speedLevel})
        if (*s) sum += (*s)->Level();
    return sum;
}

int HeroWorkshop::MaxLevel() const {
    int sum = 0;
    for (const auto* s : {&healthLevel, &damageLevel, &critLevel, &speedLevel})
        if (*s) sum += (*s)->MaxLevel;
    return sum;
}

// A missing stat means "not maxed" here. Comparing Level() with MaxLevel() would not do the same,
// since both are 0 before ConnectInfo.
bool HeroWorkshop::IsMaxedOut() const {
    for (const auto* s : {&healthLevel, &damageLevel, &critLevel, &speedLevel})
        if (!*s || !(*s)->IsMaxed()) return false;
    return true;
}

bool HeroWorkshop::CanBeUpgraded() const {
    for (const auto* s : {&healthLevel, &damageLevel, &critLevel, &speedLevel})
        if (*s && (*s)->CanLevel()) return true;
    return false;
}

// The workshop with ID 0 is open at any player level. For the others, reaching the unlock level
// exactly is enough.
bool HeroWorkshop::Locked() const {
    return GameStateLink::PlayerLevel() < info.unlockLevel && ID() > 0;
}

// Unlock level 0 gives power 0 and so a factor of 1: the first price is then plain `levelCost`.
// Later workshops get dearer exponentially.
double HeroWorkshop::CostMultipler() const {
    return std::pow(RewardExponent(), info.unlockLevel * GameStateLink::PowerPerLevel());
}

double HeroWorkshop::DPS() const {
    // The same bonus ConnectInfo adds to the damage and health texts, so a workshop that opens
    // later starts out stronger at stat level 0.
    const int level = (damageLevel ? damageLevel->Level() : 0) +
                      info.unlockLevel * GameStateLink::PowerPerLevel();
    // An armed hero needs both a hero and a weapon, so the longer of the two cooldowns sets the
    // pace and is the one divided by.
    return Template().DPSAtLevel(level) /
           static_cast<double>(std::max(WeaponCooldown(), HeroCooldown())) * 5;
}

// ---------------- expected gold ----------------

double HeroWorkshop::GoldOnLevel(int u, int p, float cost) {
    if (p < u || p > u + maxOver) return 0;
    // Five upgrade levels for each player level: 50 / 10.
    const int k = powerLevels / maxOver;
    const double exponent = RewardExponent();
    const double perLevel =
        static_cast<double>(cost * 4.0f);  // single precision, as the economy always had it
    double sum = 0;
    // For u = 5 and p = 7, i runs from 10 to 14. For u = 0 and p = 0 it runs from 0 to 4, and with
    // exponent 1.15 and cost 10 the sum is 40 * (1 + 1.15 + 1.3225 + 1.5209 + 1.7490), about
    // 269.7.
    for (int i = k * (p - u); i < k * (p - u + 1); ++i)
        sum += std::pow(exponent, i + u * GameStateLink::PowerPerLevel()) * perLevel;
    return sum;
}

void HeroWorkshop::FillExpectedGold(const std::vector<int>& unlockLevels, float cost) {
    auto& table = GameManager::GoldOnLevel;
    table.fill(0);
    // Ranges may overlap and then add up: unlock levels 0 and 5 both pay into player levels 5 to
    // 10. The bounds on p keep a negative unlock level or one near the end from indexing outside
    // the table.
    for (int u : unlockLevels)
        for (int p = std::max(0, u); p <= u + maxOver && p < static_cast<int>(table.size()); ++p)
            table[static_cast<size_t>(p)] += GoldOnLevel(u, p, cost);
}

// ---------------- connecting ----------------

void HeroWorkshop::ConnectInfo(const HeroArmy::WorkshopInfo& description) {
    info = description;
    HeroSkinManager* manager = HeroSkinManager::Instance();
    if (manager) {
        // The initial skin may be given as the hero's name or as the template id. The first match
        // wins, replaces whatever skin id `info` held, and is marked used.
        if (!info._initialSkin.empty()) {
            for (HeroSkinManager::HeroSkin* s : manager->SkinsForClass(info.heroClass))
                if (TemplateOf(s->heroPrefab).name == info._initialSkin ||
                    s->heroPrefab == info._initialSkin) {
                    info.SetSkinId(s->id);
                    s->SetUsed(true);
                    break;
                }
        }
        // An id of -1 gets a replacement below without a warning; any other id that can't be found
        // is reported first.
        if (info.SkinId() != -1 && !manager->Find(info.heroClass, info.SkinId()))
            Log::Warning("workshop " + std::to_string(ID()) + ": saved skin " +
                         std::to_string(info.SkinId()) + " is not in the content; a free one instead");
        // If no skin is available either, the id stays as it was, Skin() returns null and the
        // error below is logged.
        if (!manager->Find(info.heroClass, info.SkinId()))
            if (HeroSkinManager::HeroSkin* s = manager->GetAvalible(info.heroClass))
                info.SetSkinId(s->id);
    }
    if (!Skin())
        Log::Error(
            "workshop " + std::to_string(ID()) + ": no skin of class " +
            std::string(
                EnumNames<HeroArmy::HeroSkinClass>::names[static_cast<int>(info.heroClass)]) +
            " to build with; its line stays idle");

    // A class with no entry in the list keeps the sprite the template gave the room.
    if (SpriteRenderer* b = backdrop.Get()) {
        size_t c = static_cast<size_t>(info.heroClass);
        if (c < backdropSprites.size()) b->SetSprite(backdropSprites[c]);
    }
    MakeSmith();
    UpdateSlotCoords();

    const std::string prefix = SavePrefix();
    // Worked out once and captured by value below, so the base price stays fixed until the
    // workshop is connected again.
    const double price = levelCost * CostMultipler();
    // A function rather than one object, so that each stat owns a separate cost.
    auto upgradeCost = [price] { return std::make_shared<SCCost>(price, Cost::DefaultGrowth()); };
    // Shared by the four upgrade stats, as a level gained in any of them counts towards the rack
    // slots and the prize. SetLevel stores before it reports, so both calls see the new level.
    auto onStat = [this](int32_t from, int32_t to) {
        CheckSlots();
        CheckPrize(from, to);
    };
    // Added to the level in the damage and health texts only; speed and critical chance go by
    // their own level.
    const int bonus = info.unlockLevel * GameStateLink::PowerPerLevel();
    // Costs nothing and has a single level. With unlock level 0 the base level is 1, so that
    // workshop counts as bought while nothing is stored, with no purchase and no OnBoughtChanged
    // needed.
    Bought = std::make_shared<LevelableStat>(
        "Unlocked", prefix + "unlock", std::make_shared<SCCost>(0.0),
        [](int32_t) { return std::string(); }, 1,
        [this](int32_t from, int32_t to) { OnBoughtChanged(from, to); },
        info.unlockLevel == 0 ? 1 : 0);
    speedLevel = std::make_shared<LevelableStat>(
        "Speed", prefix + "mov", upgradeCost(),
        // Each row asks this level's and the next one's text every frame: two remembered.
        [this, texts = NumberTexts<2>()](int32_t l) mutable {
            return texts.Get(static_cast<double>(Template().stats.MovementSpeedAtLevel(l)), [](double speed) {
                char buf[32];
                // A speed of 1.5 reads "x1.50".
                std::snprintf(buf, sizeof buf, "x%.2f", speed);
                return std::string(buf);
            });
        },
        powerLevels, onStat);
    damageLevel = std::make_shared<LevelableStat>(
        "Damage", prefix + "dmg", upgradeCost(),
        [this, bonus, texts = NumberTexts<2>()](int32_t l) mutable {
            const HeroTemplate& t = Template();
            return texts.Get(t.stats.AttackDamageMultAtLevel(l + bonus) * t.weaponDamage,
                             [](double damage) { return Utils::FormatAmount(damage, 3, false); });
        },
        powerLevels, onStat);
    critLevel = std::make_shared<LevelableStat>(
        "Critical hit chance", prefix + "crit", upgradeCost(),
        [texts = NumberTexts<2>()](int32_t l) mutable {
            // The chance is a fraction and is shown as a percentage: 0.125 becomes "12.5%".
            return texts.Get(static_cast<double>(Entity::Stats::CritChanceAtLevel(l)) * 100, [](double percent) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.1f%%", percent);
                return std::string(buf);
            });
        },
        powerLevels, onStat);
    healthLevel = std::make_shared<LevelableStat>(
        "Health", prefix + "hp", upgradeCost(),
        [this, bonus, texts = NumberTexts<2>()](int32_t l) mutable {
            return texts.Get(Template().stats.MaxHPAtLevel(l + bonus),
                             [](double hp) { return Utils::FormatAmount(hp, 3, false); });
        },
        powerLevels, onStat);

    // Read from the stored level, so a workshop bought in an earlier run works at once without
    // passing through OnUnlock.
    fullyWorking = Bought->Level() > 0;
    // Has to be set before CheckSlots, which otherwise closes the whole rack and returns.
    connected_ = true;
    CheckSlots();
    WireTappers();
    if (info.unlockLevel == 0) TutorialSteps::StartFirstWorkshop(*this);
}

void HeroWorkshop::OnBoughtChanged(int oldLevel, int newLevel) {
    // SetLevel reports even when the level stays the same, so a report of 1 to 1 must not unlock a
    // second time.
    if (newLevel != 1 || oldLevel == 1) return;
    // The card pick lets the player choose the look before the line starts; its claim
    // unlocks the workshop. Without the pick the workshop starts at once with the skin it
    // was connected with, and the celebration shows the new hero.
    if (CardSelectorScreen* cards = CardSelectorScreen::Get(gameObject()->scene())) {
        // Bought is already stored as 1 here while `fullyWorking` stays false until the claim. If
        // the game ends in between, the next ConnectInfo finds the level and starts the workshop
        // with the skin it has.
        cards->PrepareCards(*this);
        return;
    }
    OnUnlock();
    if (auto* celebration = StageUnlockScreen::Get(gameObject()->scene())) celebration->OpenForStage(*this);
}

// Returns true once the level is stored, even when the card pick is still open and the line has
// not started.
bool HeroWorkshop::TryPurchase() {
    if (!Bought || Bought->Level() > 0) return false;
    if (!Bought->CanLevel() || GameStateLink::PlayerLevel() < info.unlockLevel) return false;
    // No payment is taken through the stat's cost. OnBoughtChanged runs inside this call.
    Bought->SetLevel(Bought->Level() + 1);
    return true;
}

void HeroWorkshop::OpenStageUpdater() {
    // While the workshop is not bought, the same call is an attempt to buy it and opens no upgrade
    // screen, whether or not the attempt succeeds.
    if (!Bought || Bought->Level() <= 0) {
        TryPurchase();
        return;
    }
    // A paused location (a window over it, a video) takes no upgrades.
    if (SpawnedLocation* loc = SpawnedLocation::Current(); loc && loc->PauseReasons > 0) return;
    StageUpgradeScreen* screen = StageUpgradeScreen::Get(gameObject()->scene());
    if (!screen) return;
    screen->OpenInStack();
    screen->SelectWorkshop(this);
}

void HeroWorkshop::CheckSlots() {
    // Before ConnectInfo there are no stats to judge by, so every hook is closed.
    if (!connected_) {
        for (auto& r : slots)
            if (ItemSlot* s = r.Get()) s->SetLocked(true);
        return;
    }
    const bool locked = Locked();
    const int level = Level();
    // The first hook depends on the workshop lock alone. With the default {0, 5, 25, 55, 95},
    // level 30 opens hooks 0 to 2 and leaves 3 and 4 closed.
    for (size_t i = 0; i < slots.size(); ++i) {
        ItemSlot* s = slots[i].Get();
        if (!s) continue;
        bool closed = locked;
        // A rack hook with no level of its own stays closed.
        if (!closed && i > 0) closed = i >= levelForSlot.size() || level < levelForSlot[i];
        s->SetLocked(closed);
    }
}

void HeroWorkshop::CheckPrize(int prevLvl, int newLvl) {
    // Runs after every stat change and pays on the one that brings the sum to the maximum, for
    // example the 200th level. A report without a change must not pay again.
    if (prevLvl == newLvl || Level() != MaxLevel()) return;
    if (GameManager* gm = GameManager::Instance())
        gm->AddDiamonds(static_cast<int32_t>(RemoteConfig::stageDiamondReward), "max_out_stage");
}

void HeroWorkshop::OnUnlock() {
    // Marked here as well as in ConnectInfo, since the skin may have been changed between
    // connecting and unlocking.
    if (HeroSkinManager::HeroSkin* s = Skin()) s->SetUsed(true);
    fullyWorking = true;
    SetShown(locks, true);
    MakeSmith();
    // PanelDisplay switches the smith off while the workshop is not working, so it has to be
    // switched on again here.
    if (GameObject* g = smith.Get()) g->SetActive(true);
    ShowRings(true);
}

// ---------------- panel ----------------

void HeroWorkshop::PanelDisplay() {
    if (!connected_) return;
    if (fullyWorking) {
        if (GraphicsSwitch* g = graphics.Get()) g->SetState(1);
        SetShown(lockVeil, false);
        SetShown(nextInfo, false);
        // Stays pressable when maxed; only its look, label and arrow change.
        if (Button* b = lvlUpButton.Get()) b->SetInteractable(true);
        const bool maxed = IsMaxedOut();
        if (GraphicsSwitch* g = lvlUpButtonGraphics.Get()) g->SetState(CanBeUpgraded() && !maxed);
        SetLabel(lvlUpButtonLabel, maxed ? texts.max : texts.upgrade);
        SetShown(lvlUpButtonArrow, !maxed);
        const std::string& name = HeroName();
        // The text is filled again only when the pattern, the place or the hero's name differs
        // from last time. Places are shown from 1, so order 0 reads as 1.
        SetLabel(nameDisplay, nameText_.Get(texts.name, static_cast<uint64_t>(order), name, [&] {
            return Fill(texts.name, {{"n", std::to_string(order + 1)}, {"name", name}});
        }));
        const int level = Level();
        SetLabel(levelDisplay, levelText_.Get(texts.level, static_cast<uint64_t>(level), {}, [&] {
            return Fill(texts.level, {{"level", std::to_string(level)}});
        }));
        const double dps = DPS();
        // The exact bits serve as the key. Converting to an integer would drop the fraction, and a
        // change from 1.2 to 1.9 would leave the old text standing.
        SetLabel(costDisplay, dpsText_.Get(texts.dps, std::bit_cast<uint64_t>(dps), {}, [&] {
            return Fill(texts.dps, {{"dps", Utils::FormatAmount(dps, 5, true)}});
        }));
        ProductionDisplay();
        return;
    }

    if (info.unlockLevel > 1000) return;
    const int playerLevel = GameStateLink::PlayerLevel();
    const bool locked = playerLevel < info.unlockLevel;
    const int unlock = info.unlockLevel;
    // Both numbers go into one key, so a change in either refreshes the text.
    SetLabel(nameDisplay, locked ? lockedNameText_.Get(texts.lockedName, FilledText::Pack(order, unlock), {},
                                                       [&] {
                                                           return Fill(texts.lockedName,
                                                                       {{"n", std::to_string(order + 1)},
                                                                        {"unlock", std::to_string(unlock)}});
                                                       })
                                 : texts.unlockNow);
    SetLabel(levelDisplay, "");
    SetLabel(costDisplay, "");
    if (!locked && info.unlockLevel == 5) TutorialSteps::OfferUnlock(*this);
    if (Button* b = lvlUpButton.Get()) b->SetInteractable(!locked);

    // Only the first workshop in the army's order that is not working counts as next, so the
    // search stops there even if it is another one.
    bool next = false;
    if (SpawnedLocation* loc = SpawnedLocation::Current())
        if (HeroArmy* army = loc->heroArmy.Get())
            for (auto& r : army->workshops)
                if (HeroWorkshop* w = r.Get(); w && !w->fullyWorking) {
                    next = w == this;
                    break;
                }
    // Being unlockable goes before being next: a workshop that is both shows state 2, and the
    // progress labels stay hidden.
    if (GraphicsSwitch* g = graphics.Get()) g->SetState(!locked ? 2 : next ? 3 : 0);
    SetShown(lockVeil, true);
    SetShown(nextInfo, next && locked);
    if (next) {
        const int unlockAt = info.unlockLevel;
        SetLabel(levelProgressTM,
                 progressText_.Get(texts.progress, FilledText::Pack(playerLevel, unlockAt), {}, [&] {
                     return Fill(texts.progress,
                                 {{"level", std::to_string(playerLevel)}, {"unlock", std::to_string(unlockAt)}});
                 }));
        SetLabel(unlocksAtLevelTM, unlocksAtText_.Get(texts.unlocksAt, static_cast<uint64_t>(unlockAt), {}, [&] {
            return Fill(texts.unlocksAt, {{"unlock", std::to_string(unlockAt)}});
        }));
        if (GameObject* bar = levelProgresbar.Get()) {
            Vector3 p = bar->transform().localPosition();
            // The bar slides from the left to 0 as the missing levels run out: x is -5.9 with
            // LevelsPerStage levels to go and half that with half of them. The casts come before
            // the division, which would otherwise drop the fraction.
            float x = -5.9f * static_cast<float>(info.unlockLevel - playerLevel) /
                      static_cast<float>(GameManager::LevelsPerStage);
            if (p.x != x) bar->transform().SetLocalPosition({x, 0, 0});
        }
    }
    if (GraphicsSwitch* g = lvlUpButtonGraphics.Get()) g->SetState(!locked);
    SetLabel(lvlUpButtonLabel, locked ? texts.locked : texts.open);
    SetShown(lvlUpButtonArrow, false);
    // Undoes what OnUnlock shows. The test for an active smith makes this run once after the smith
    // appears instead of every frame.
    if (GameObject* s = smith.Get(); s && s->activeSelf()) {
        SetShown(locks, false);
        s->SetActive(false);
        ShowRings(false);
    }
}

}  // namespace km
