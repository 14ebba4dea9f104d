#include "app/autoplay/AutoPlayer.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/autoplay/ScreenReader.h"
#include "battle/Enemy.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "tutorial/TappingHand.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(AutoPlayer);

namespace {

// A finger of its own, apart from the mouse (touch 0), so a person's clicks in a windowed
// run do not cut the player's taps short.
constexpr int kFinger = 7;

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

bool NameIs(const OnScreenButton& b, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), b.name) != names.end();
}

// The same answer for the same seed and turn on every run: splitmix64 into [0, 1).
double Chance(uint32_t seed, int turn) {
    uint64_t z = (uint64_t{seed} << 32 | static_cast<uint32_t>(turn)) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(uint64_t{1} << 53);
}

// The window a reward button belongs to: its path up to the button row.
std::string WindowOf(const OnScreenButton& b) {
    size_t cut = b.path.rfind("/Buttons/");
    return cut == std::string::npos ? b.path.substr(0, b.path.rfind('/')) : b.path.substr(0, cut);
}

// Reward windows pay on "Claim" (or "Close" on one with only a video besides) and offer a
// video on "Video". The ability reset and the booster offers also show videos, but they are
// purchases, not rewards.
bool IsRewardButton(const OnScreenButton& b) {
    if (!NameIs(b, {"Claim", "Video", "Collect"})) return false;
    return !Contains(b.path, "Abilities") && !Contains(b.path, "Boosters") &&
           !Contains(b.path, "Slots");
}

double Gold() {
    if (GameManager* gm = GameManager::Instance()) return gm->Gold();
    return SaveHandler::GetSavedDouble("Gold", 0);
}

bool EnemiesOnTheField(Scene& scene) {
    std::vector<Enemy*> enemies;
    scene.FindComponents(enemies);
    return std::any_of(enemies.begin(), enemies.end(),
                       [](Enemy* e) { return e->gameObject()->activeInHierarchy(); });
}

}  // namespace

void AutoPlayer::Start() {
    if (!options.progressFile.empty()) {
        progress_.open(options.progressFile, std::ios::out | std::ios::trunc);
        if (!progress_)
            Log::Error("autoplay: cannot write the progress file " + options.progressFile);
    }
    nextProgress_ = Time::unscaledTimeAsDouble() + 60;
}

void AutoPlayer::Update() {
    const double now = Time::unscaledTimeAsDouble();
    // The release of the last press, one frame after it: a tap, not a hold or a drag.
    if (upPending_) {
        Input::PointerUp(kFinger, upAt_);
        upPending_ = false;
    } else if (backPending_) {
        Input::KeyEvent(Key::Escape, false);
        backPending_ = false;
    } else if (now >= nextThink_) {
        nextThink_ = now + thinkSeconds;
        if (Think()) {
            stuckSince_ = now;
        } else if (now - stuckSince_ > stuckSeconds) {
            // Nothing worth a tap for a while means something this player does not know is
            // in the way: the back key, as a person would try.
            Input::KeyEvent(Key::Escape, true);
            backPending_ = true;
            stuckSince_ = now;
            lastTap_ = "back";
        }
    }
    if (now >= nextProgress_) {
        nextProgress_ += 60;
        WriteProgress();
    }
    if (quitAt > 0 && now >= quitAt) Application::Quit();
}

void AutoPlayer::OnDestroy() {
    if (upPending_) Input::PointerUp(kFinger, upAt_);
    if (backPending_) Input::KeyEvent(Key::Escape, false);
    // A run that ends on a minute (within a frame) has played that minute too.
    if (Time::unscaledTimeAsDouble() + 0.05 >= nextProgress_) WriteProgress();
    if (progress_.is_open()) progress_.flush();
    if (onFinished) onFinished(Summary());
}

void AutoPlayer::Tap(Vector2 at, const std::string& what) {
    Input::PointerDown(kFinger, at);
    upPending_ = true;
    upAt_ = at;
    lastTap_ = what;
    ++tally_.taps;
}

bool AutoPlayer::Ready(const OnScreenButton& b) const {
    auto it = seenSince_.find(b.path);
    return it != seenSince_.end() && Time::realtimeSinceStartup() - it->second >= readSeconds;
}

// A purchase is read from the workshops' levels, not from the tap: a price the screen rounds
// down may look affordable and buy nothing. Nothing but the player's taps raises those levels.
void AutoPlayer::CountPurchases() {
    for (const Ref<HeroWorkshop>& ref : HeroWorkshop::spawned()) {
        const HeroWorkshop* w = ref.Get();
        if (!w || !w->Bought) continue;
        const int level = w->Bought->Level() + w->Level();
        auto [it, fresh] = workshopLevels_.try_emplace(w->SavePrefix(), level);
        if (!fresh && level > it->second) purchases_ += level - it->second;
        it->second = level;
    }
}

bool AutoPlayer::Think() {
    CountPurchases();
    if (upPending_) return false;
    Scene& scene = gameObject()->scene();
    std::vector<OnScreenButton> buttons = ScreenReader::Buttons(scene);
    // What is on screen now, and since when: a button that went away and came back is read
    // again.
    std::map<std::string, double> seen;
    for (const OnScreenButton& b : buttons) {
        auto it = seenSince_.find(b.path);
        seen[b.path] = it != seenSince_.end() ? it->second : Time::realtimeSinceStartup();
    }
    seenSince_ = std::move(seen);
    if (TapHand() || TapMap()) return true;
    return Decide(buttons);
}

// The hand may stand off to one side of its button, pointing at it: the tap goes where it
// points, on the button itself.
bool AutoPlayer::TapHand() {
    Scene& scene = gameObject()->scene();
    GameObject* hand = ScreenReader::FindNamed(scene, "TappingHand");
    // The picture is drawn only where a tap would reach the button it points at.
    if (!hand || !ScreenReader::FindNamed(scene, "Picture", hand)) return false;
    auto* pointing = hand->GetComponent<TappingHand>();
    GameObject* target = pointing ? pointing->target.Get() : nullptr;
    Vector2 at;
    if (!target || !ScreenReader::ScreenPoint(*target, at) ||
        !ScreenReader::TapReaches(scene, *target, at))
        return false;
    ++tally_.hand;
    Tap(at, "tutorial hand: " + ScreenReader::PathOf(*target));
    return true;
}

// On the map, the pointer stands on the location to play: a tap there goes back to it.
bool AutoPlayer::TapMap() {
    MapManager* map = MapManager::Instance();
    if (!map || !map->IsInMap()) return false;
    GameObject* pointer =
        ScreenReader::FindNamed(gameObject()->scene(), "Pointer", map->gameObject());
    Vector2 at;
    if (!pointer || !ScreenReader::ScreenPoint(*pointer, at)) return false;
    if (ScreenReader::UiAt(gameObject()->scene(), at)) return false;  // a window is over it
    Tap(at, "map location");
    return true;
}

bool AutoPlayer::Decide(const std::vector<OnScreenButton>& buttons) {
    for (const OnScreenButton& b : buttons)
        if (b.name == "AllowAll" && Ready(b)) {
            Tap(b.at, b.path);
            return true;
        }
    if (ClaimReward(buttons)) return true;
    // A pick of cards (a hero skin): any of them, the same one for the same seed.
    std::vector<const OnScreenButton*> cards;
    for (const OnScreenButton& b : buttons)
        if (b.name == "SkinCard" && b.interactable && Ready(b)) cards.push_back(&b);
    if (!cards.empty()) {
        const OnScreenButton* card = cards[static_cast<size_t>(
            Chance(options.seed, 1000 + rewardTurn_++) * static_cast<double>(cards.size()))];
        ++tally_.rewards;
        Tap(card->at, card->path);
        return true;
    }
    if (Shop(buttons)) return true;
    // Any other window: its way out.
    for (const OnScreenButton& b : buttons)
        if (NameIs(b,
                   {"Close", "Cross", "Cancel", "Later", "No", "Never", "Ok", "OK", "Continue"}) &&
            b.interactable && Ready(b)) {
            ++tally_.closed;
            Tap(b.at, b.path);
            return true;
        }
    for (const OnScreenButton& b : buttons)
        if (Contains(b.path, "Dragon") && NameIs(b, {"Area", "Tap"}) && b.interactable) {
            ++tally_.dragons;
            Tap(b.at, b.path);
            return true;
        }
    return UseAbilities(buttons);
}

bool AutoPlayer::TakeVideo() {
    return Chance(options.seed, rewardTurn_) < options.videoShare;
}

bool AutoPlayer::ClaimReward(const std::vector<OnScreenButton>& buttons) {
    const OnScreenButton *claim = nullptr, *video = nullptr;
    for (const OnScreenButton& b : buttons) {
        if (!IsRewardButton(b) || !Ready(b)) continue;
        (b.name == "Video" ? video : claim) = &b;
    }
    // A window that pays with only a video and a close button besides (the dragon's diamonds).
    if (!claim && video)
        for (const OnScreenButton& b : buttons)
            if (b.name == "Close" && WindowOf(b) == WindowOf(*video) && Ready(b)) claim = &b;
    if (!claim && !video) return false;
    const std::string window = WindowOf(claim ? *claim : *video);
    if (window != rewardWindow_) {
        rewardWindow_ = window;
        rewardVideo_ = TakeVideo();
        ++rewardTurn_;
    }
    const OnScreenButton* pick = rewardVideo_ && video && video->interactable ? video : claim;
    if (!pick || !pick->interactable) return false;
    if (pick == video) ++tally_.videos;
    ++tally_.rewards;
    Tap(pick->at, pick->path);
    // The next window, even one at the same path, is a new reward.
    rewardWindow_.clear();
    return true;
}

// On an open upgrade or unlock screen, the cheapest price the gold covers; else its close.
// With no screen open, now and then the next workshop's upgrade button.
bool AutoPlayer::Shop(const std::vector<OnScreenButton>& buttons) {
    const double gold = Gold();
    const OnScreenButton* cheapest = nullptr;
    double best = 0;
    const OnScreenButton* close = nullptr;
    for (const OnScreenButton& b : buttons) {
        const bool onScreen = Contains(b.path, "StageUpgrade") || Contains(b.path, "StageUnlock");
        if (!onScreen || !Ready(b)) continue;
        if (b.name == "Close") {
            close = &b;
            continue;
        }
        if (!NameIs(b, {"Buy", "Unlock"}) || !b.interactable) continue;
        GameObject* g = b.button.Get() ? b.button.Get()->gameObject() : nullptr;
        std::optional<double> price =
            g ? ScreenReader::ParseAmount(ScreenReader::TextOf(*g)) : std::nullopt;
        if (!price || *price > gold) continue;
        if (!cheapest || *price < best) cheapest = &b, best = *price;
    }
    // A few buys a visit, as a person does, so the battle and the rest get looked at too.
    if (cheapest && buysThisVisit_ < buysPerVisit) {
        ++buysThisVisit_;
        ++tally_.upgrades;
        Tap(cheapest->at, cheapest->path);
        return true;
    }
    if (close) {
        Tap(close->at, close->path);
        return true;
    }
    const double now = Time::unscaledTimeAsDouble();
    if (now < nextShop_) return false;
    std::vector<const OnScreenButton*> shops;
    for (const OnScreenButton& b : buttons)
        if (b.name == "Upgrade" && Contains(b.path, "/Panel/") && b.interactable && Ready(b))
            shops.push_back(&b);
    if (shops.empty()) return false;
    nextShop_ = now + shopSeconds;
    buysThisVisit_ = 0;
    const OnScreenButton* b = shops[shopTurn_++ % shops.size()];
    Tap(b->at, b->path);
    return true;
}

bool AutoPlayer::UseAbilities(const std::vector<OnScreenButton>& buttons) {
    const double now = Time::unscaledTimeAsDouble();
    if (now < nextAbility_ || !EnemiesOnTheField(gameObject()->scene())) return false;
    for (const OnScreenButton& b : buttons)
        if (Contains(b.path, "Slots/") && NameIs(b, {"Primary", "Secondary", "Superhero"}) &&
            b.interactable && Ready(b)) {
            nextAbility_ = now + 4;
            ++tally_.abilities;
            Tap(b.at, b.path);
            return true;
        }
    return false;
}

std::string AutoPlayer::ProgressLine() const {
    GameManager* gm = GameManager::Instance();
    nlohmann::json j;
    j["time"] = static_cast<int64_t>(Time::unscaledTimeAsDouble() + 0.5);
    j["level"] = gm ? gm->Level() : SaveHandler::GetSavedInt("Level", 1);
    j["gold"] = Gold();
    j["diamonds"] = gm ? gm->Diamonds() : SaveHandler::GetSavedInt("Diamonds", 0);
    j["location"] = MapManager::LocationIndex();
    j["wave"] = SaveHandler::GetSavedInt(SpawnedLocation::CurrentSavePrefix() + "wave", 0);
    j["heroes_sent"] = SaveHandler::GetSavedInt("SpawnedSoliders", 0);
    j["videos_watched"] = tally_.videos;
    j["purchases"] = purchases_;
    return j.dump();
}

void AutoPlayer::WriteProgress() {
    if (!progress_.is_open()) return;
    CountPurchases();
    progress_ << ProgressLine() << '\n';
    progress_.flush();
}

std::string AutoPlayer::Summary() const {
    nlohmann::json j = nlohmann::json::parse(ProgressLine());
    char line[512];
    std::snprintf(
        line, sizeof line,
        "autoplay: %lld s played: level %d, gold %.0f, diamonds %d, location %d, wave %d, "
        "heroes sent %d, videos watched %d; %d taps (%d on the tutorial hand, %d "
        "rewards, %d upgrades, %d abilities, %d dragons, %d windows closed)",
        static_cast<long long>(j["time"].get<int64_t>()), j["level"].get<int>(),
        j["gold"].get<double>(), j["diamonds"].get<int>(), j["location"].get<int>(),
        j["wave"].get<int>(), j["heroes_sent"].get<int>(), tally_.videos, tally_.taps, tally_.hand,
        tally_.rewards, tally_.upgrades, tally_.abilities, tally_.dragons, tally_.closed);
    return line;
}

}  // namespace km
