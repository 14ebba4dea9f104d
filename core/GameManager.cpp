/*
 * Keeps the player's currencies, level, experience and play counts in the save store and shows
 * them in the top bar. The getters read the store on each call, so the only copies held here are
 * the gliding counters and the last formatted labels. Awake repairs damaged saved values before
 * anything is counted or drawn from them. After that, Update draws the UI each frame and then
 * trades stored experience for at most one level. Earning and spending go through checked methods
 * that keep balances finite and not negative, while the plain setters store what they are given.
 */
#include "core/GameManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "abilities/BoosterManager.h"
#include "battle/EnemyArmy.h"
#include "core/SaveHandler.h"
#include "presentation/AnimateUI.h"
#include "engine/Clock.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "services/AnalyticsManager.h"
#include "services/EventsManager.h"
#include "tutorial/TutorialSteps.h"
#include "workshop/OfflineBonus.h"
#include "world/LevelUpScreen.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(GameManager);

namespace {
// Save keys, letter for letter.
constexpr std::string_view kGold = "Gold";
constexpr std::string_view kDiamonds = "Diamonds";
constexpr std::string_view kSumGold = "SumGold";
constexpr std::string_view kLevel = "Level";
constexpr std::string_view kSession = "Session";
constexpr std::string_view kXP = "XP";
constexpr std::string_view kTimeSpent = "TimeSpent";
constexpr std::string_view kSpawnedSoliders = "SpawnedSoliders";

constexpr float kCounterAnimSeconds = 0.5f;
constexpr float kWaveBarAnimSeconds = 0.2f;

void MarkUserPropertiesStale() {
    AnalyticsManager::forceUpdateProperties = true;
}

// A currency amount as it may be kept: finite and not negative (NaN reads as nothing).
double SaneAmount(double v) {
    // NaN needs its own test because it compares false with both bounds, so clamp would hand it
    // back unchanged. Positive infinity becomes the largest double.
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, std::numeric_limits<double>::max());
}
float SaneFloat(float v, float max) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0f, max);
}
// The sum is made in 64 bits, so it cannot wrap before it is clamped: 2147483647 + 1 with that
// same upper bound stays 2147483647.
int32_t SaturatedAdd(int32_t a, int64_t b, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, lo, hi));
}

// Labels keep their text when it is unchanged, so a quiet frame copies nothing.
void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(text);
}
}  // namespace

// ---- saved properties ----

double GameManager::Gold() const {
    return SaveHandler::GetSavedDouble(kGold, 0);
}
void GameManager::SetGold(double value) {
    SaveHandler::SetDouble(kGold, value, false);
}

int32_t GameManager::Diamonds() const {
    return SaveHandler::GetSavedInt(kDiamonds, 0);
}
void GameManager::SetDiamonds(int32_t value) {
    SaveHandler::SetInt(kDiamonds, value, false);
    MarkUserPropertiesStale();
}

double GameManager::SumGold() const {
    return SaveHandler::GetSavedDouble(kSumGold, 0);
}
void GameManager::SetSumGold(double value) {
    SaveHandler::SetDouble(kSumGold, value, false);
}

// A save without this key reads as level 1, not 0.
int32_t GameManager::Level() const {
    return SaveHandler::GetSavedInt(kLevel, 1);
}
void GameManager::SetLevel(int32_t value) {
    SaveHandler::SetInt(kLevel, value, true);
    MarkUserPropertiesStale();
}

int32_t GameManager::Session() const {
    return SaveHandler::GetSavedInt(kSession, 0);
}
void GameManager::SetSession(int32_t value) {
    SaveHandler::SetInt(kSession, value, true);
    MarkUserPropertiesStale();
}

float GameManager::XP() const {
    return SaveHandler::GetSavedFloat(kXP, 0);
}
void GameManager::SetXP(float value) {
    SaveHandler::SetFloat(kXP, value, true);
}

float GameManager::TimeSpentPlaying() const {
    return SaveHandler::GetSavedFloat(kTimeSpent, 0);
}
void GameManager::SetTimeSpentPlaying(float value) {
    SaveHandler::SetFloat(kTimeSpent, value, false);
}

int32_t GameManager::SolidersEverSpawned() const {
    return SaveHandler::GetSavedInt(kSpawnedSoliders, 0);
}
void GameManager::SetSolidersEverSpawned(int32_t value) {
    SaveHandler::SetInt(kSpawnedSoliders, value, true);
}

// ---- derived ----

double GameManager::LevelProgress() const {
    return static_cast<double>(XP()) / XPPerLevel;
}

// Blends the table entries of this level and the next by the progress between them: a quarter of
// the way through, the result is 0.25 of the next entry plus 0.75 of the current one.
double GameManager::BaseGoldAmount() const {
    // Levels outside the table read its nearest entry, so a level of 999 and beyond (or a
    // damaged negative one) holds the edge instead of reading past it.
    auto at = [](int64_t level) {
        return GoldOnLevel[static_cast<size_t>(
            std::clamp<int64_t>(level, 0, kGoldOnLevelCount - 1))];
    };
    // Held in 64 bits so that level + 1 cannot overflow before the lambda clamps it.
    const int64_t level = Level();
    const double progress = LevelProgress();
    return progress * at(level + 1) + (1 - progress) * at(level);
}

// ---- currencies and experience ----

double GameManager::AddGold(double amount, std::string_view source, bool addToTotal) {
    if (!std::isfinite(amount)) {
        Log::Warning("AddGold: refused the amount " + std::to_string(amount) + " from '" +
                     std::string(source) + "'");
        return 0;
    }
    if (addToTotal) {
        // Every gold booster counts, kinds derived from it included.
        if (BoosterManager* boosters = BoosterManager::Instance()) amount *= boosters->GoldIncomeBonus();
        SetGold(SaneAmount(Gold() + amount));
        // While the level-up screen holds pauseLevel, gold still reaches the balance but does not
        // count towards SumGold.
        if (!pauseLevel) SetSumGold(SaneAmount(SumGold() + amount));
    } else {
        SetGold(SaneAmount(Gold() + amount));
    }
    // Gold's counter gets a new target only through a call with true; the per-frame call from
    // UpdateUI passes false.
    UpdateLevelBar(true);
    return amount;
}

bool GameManager::TrySpendGold(double amount, std::string_view itemName) {
    // A negative price would pay the player for buying.
    if (!(amount >= 0)) {
        Log::Warning("TrySpendGold: refused the price " + std::to_string(amount) + " for '" +
                     std::string(itemName) + "'");
        return false;
    }
    double gold = Gold();
    if (amount > gold) return false;
    SetGold(gold - amount);
    UpdateLevelBar(true);
    return true;
}

bool GameManager::TrySpendDiamonds(int32_t amount, std::string_view itemName) {
    if (amount < 0) {
        Log::Warning("TrySpendDiamonds: refused the price " + std::to_string(amount) + " for '" +
                     std::string(itemName) + "'");
        return false;
    }
    int32_t diamonds = Diamonds();
    if (diamonds < amount) return false;
    // No bar update is needed here, because UpdateLevelBar reads the diamond balance again every
    // frame. The spending event is sent only once the balance has been reduced.
    SetDiamonds(diamonds - amount);
    EventsManager::PlayerSpendHC(amount, itemName);
    return true;
}

// The balance stops at 0 and at the int32 maximum, but the event and the return value carry the
// amount asked for.
int32_t GameManager::AddDiamonds(int32_t amount, std::string_view) {
    SetDiamonds(SaturatedAdd(Diamonds(), amount, 0, std::numeric_limits<int32_t>::max()));
    EventsManager::PlayerEarnHC(amount);
    return amount;
}

// Only stores the experience; the level itself rises later, in Update. A negative amount stops at
// 0, and the total is capped at kMaxXP.
void GameManager::AddXP(float amount) {
    if (std::isnan(amount)) return;
    SetXP(SaneFloat(XP() + amount, kMaxXP));
}

// Does not touch XP: Update takes the level's cost off before calling this. The new level is saved
// first, because the screen, the event and the checks below all read it back through Level().
void GameManager::LevelUp() {
    SetLevel(SaturatedAdd(Level(), 1, 1, kMaxLevel));
    // pauseLevel holds while the level-up screen is open and its close clears it. Without the
    // screen (a test world, a sandbox) it is not set at all: nothing would ever clear it, and
    // SumGold would stop counting for good.
    if (Level() >= 2)
        if (LevelUpScreen* screen = LevelUpScreen::Instance()) {
            // Set before the screen opens, so that a close can never come first and leave the flag
            // standing.
            pauseLevel = true;
            screen->OpenForLevel(Level());
        }
    if (Level() >= 2) EventsManager::PlayerLevelUp(Level());
    // Called on every level-up from level 4 on, not just the first.
    if (Level() >= 4) TutorialSteps::StartBoosters();
    MarkUserPropertiesStale();
}

// ---- top bar ----

void GameManager::UpdateLevelBar(bool goldChange) {
    if (!goldAnim) goldAnim = std::make_unique<AnimateFloat>(0.0f, kCounterAnimSeconds, false);
    if (!diamondsAnim)
        diamondsAnim = std::make_unique<AnimateFloat>(0.0f, kCounterAnimSeconds, false);
    if (goldChange) goldAnim->Set(Gold(), false, true);
    // Safe to repeat every frame: AnimateFloat ignores a target within 0.01 of the one it has, so
    // the running glide is not restarted.
    diamondsAnim->Set(static_cast<double>(Diamonds()), false, true);

    const int32_t level = Level();
    const double fill = LevelProgress();
    const float gold = goldAnim->Current();
    const float diamonds = diamondsAnim->Current();
    // A quiet frame (nothing gliding, nothing earned) formats nothing.
    if (!(shown_.valid && shown_.level == level && shown_.gold == gold &&
          shown_.diamonds == diamonds)) {
        shown_ = {level, diamonds, gold, true};
        levelText_ = "Level " + std::to_string(level);
        // Rounded to a whole number first, since a glide passes through fractions and to_string on
        // a float would print decimals.
        diamondsText_ = std::to_string(static_cast<long long>(std::nearbyint(diamonds)));
        goldText_ = Utils::FormatAmount(gold, 5, true);
    }
    for (LevelInfoDisplayer& d : levelInfoDisplayers) {
        SetLabel(d.levelLabel, levelText_);
        // The fill is not part of the shown_ check, so experience gained without a level or
        // currency change still moves the bar.
        if (Image* bar = d.fillBar.Get()) bar->SetFillAmount(static_cast<float>(fill));
        SetLabel(d.diamondsLabel, diamondsText_);
        SetLabel(d.goldLabel, goldText_);
    }
}

void GameManager::UpdateUI() {
    // Made before DisplayInfo receives waveInfo, and kept here rather than in the location, so it
    // outlives a change of location. It starts at 1.
    if (!waveInfo.barAnim)
        waveInfo.barAnim = std::make_shared<AnimateFloat>(1.0f, kWaveBarAnimSeconds, false);
    if (SpawnedLocation* location = SpawnedLocation::Current())
        if (EnemyArmy* enemies = location->enemyArmy.Get()) enemies->DisplayInfo(waveInfo);
    UpdateLevelBar(false);
    if (GameObject* menu = mainMenu.Get()) {
        bool show = !SpawnedLocation::AnyPaused();
        // SetActive is called only when the state has to change, not every frame.
        if (menu->activeSelf() != show) menu->SetActive(show);
    }
    // Applied every frame from level 4 on, so a save loaded at a higher level gets it without a
    // level-up. Nothing here sets the state back.
    if (GraphicsSwitch* button = boosterButton.Get(); button && Level() > 3) button->SetState(1);
}

// ---- lifecycle ----

void GameManager::LevelInfoDisplayer::Visit(FieldVisitor& v) {
    v.Field("levelLabel", levelLabel);
    v.Field("goldLabel", goldLabel);
    v.Field("diamondsLabel", diamondsLabel);
    v.Field("fillBar", fillBar);
    v.Field("coin", coin);
    v.Field("diamond", diamond);
}

// Only these fields are offered to the visitor; running state such as waveInfo, shown_ and
// pauseLevel is left out.
void GameManager::Visit(FieldVisitor& v) {
    v.Field("costExponent", costExponent);
    v.Field("powerExponent", powerExponent);
    v.Field("rewardExponent", rewardExponent);
    v.Field("hpLevelOverhead", hpLevelOverhead);
    v.Field("minDamageLevelOverhead", minDamageLevelOverhead);
    v.Field("maxDamageOverhead", maxDamageOverhead);
    v.Field("levelInfoDisplayers", levelInfoDisplayers);
    v.Field("mainMenu", mainMenu);
    v.Field("boosterButton", boosterButton);
    v.Field("blackBackground", blackBackground);
    v.Field("offlineBonusWindow", offlineBonusWindow);
}

// Each repair is noted in one string, so a damaged save gives a single warning such as "Level 0 ->
// 1, Diamonds -5 -> 0". The quick flag given for each key matches the one its setter passes.
void GameManager::ClampSavedValues() {
    std::string fixed;
    auto note = [&fixed](std::string_view key, const std::string& from, const std::string& to) {
        fixed += (fixed.empty() ? "" : ", ") + std::string(key) + " " + from + " -> " + to;
    };
    auto clampInt = [&](std::string_view key, int32_t lo, int32_t hi, bool quick) {
        // An absent key is left absent, so the getter's own default still applies.
        if (!SaveHandler::IntKeyExists(key)) return;
        const int32_t v = SaveHandler::GetSavedInt(key, 0), sane = std::clamp(v, lo, hi);
        if (v == sane) return;
        note(key, std::to_string(v), std::to_string(sane));
        SaveHandler::SetInt(key, sane, quick);
    };
    auto clampDouble = [&](std::string_view key) {
        if (!SaveHandler::DoubleKeyExists(key)) return;
        const double v = SaveHandler::GetSavedDouble(key, 0), sane = SaneAmount(v);
        if (v == sane) return;  // NaN never equals itself, so it is always replaced
        note(key, std::to_string(v), std::to_string(sane));
        SaveHandler::SetDouble(key, sane, false);
    };
    auto clampFloat = [&](std::string_view key, float max, bool quick) {
        if (!SaveHandler::FloatKeyExists(key)) return;
        const float v = SaveHandler::GetSavedFloat(key, 0), sane = SaneFloat(v, max);
        if (v == sane) return;
        note(key, std::to_string(v), std::to_string(sane));
        SaveHandler::SetFloat(key, sane, quick);
    };
    constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
    clampInt(kLevel, 1, kMaxLevel, true);
    clampInt(kDiamonds, 0, kIntMax, false);
    // One below the top, so the next count is still a number.
    clampInt(kSession, 0, kIntMax - 1, true);
    clampInt(kSpawnedSoliders, 0, kIntMax - 1, true);
    clampDouble(kGold);
    clampDouble(kSumGold);
    clampFloat(kXP, kMaxXP, true);
    clampFloat(kTimeSpent, std::numeric_limits<float>::max(), false);
    if (!fixed.empty())
        Log::Warning("game state: saved values out of range were clamped: " + fixed);
}

void GameManager::Awake() {
    instance_ = Ref<GameManager>(this);
    // Must come before the bar and the session count, which both read saved values.
    ClampSavedValues();
    UpdateLevelBar(true);
    SetSession(SaturatedAdd(Session(), 1, 0, std::numeric_limits<int32_t>::max()));
    Utils::SetTimeout(
        [self = Ref<GameManager>(this)] {
            if (GameManager* gm = self.Get()) gm->CountPlayingSecond();
        },
        1.0f, true, false);
    MarkUserPropertiesStale();
}

void GameManager::CountPlayingSecond() {
    SetTimeSpentPlaying(TimeSpentPlaying() + 1);
}

void GameManager::Update() {
    // Drawn before the level check, so a level gained in this frame appears in the bar on the next
    // one.
    UpdateUI();
    // One level per frame; surplus experience waits for the next frames. At the top level it
    // stays where it is, so nothing is written again every frame.
    if (XP() >= XPPerLevel && Level() < kMaxLevel) {
        // With 2.5 levels' worth stored, this frame leaves 1.5 and the next 0.5. Subtracting
        // before LevelUp means whatever it opens already reads the remaining experience.
        SetXP(XP() - XPPerLevel);
        LevelUp();
    }
}

void GameManager::Start() {
    if (OfflineBonusWindow* w = offlineBonusWindow.Get()) w->CheckForBonus();
}

// The time of leaving is set before SaveState, so that the state saved includes it.
void GameManager::StoreLeftAt() {
    OfflineBonusWindow::SetLastPlayed(Clock::Now());
    SaveHandler::SaveState();
}

// Leaving stores the time and returning checks for the bonus, the same check Start makes after a
// fresh launch.
void GameManager::OnApplicationPause(bool paused) {
    if (paused) {
        StoreLeftAt();
        return;
    }
    if (OfflineBonusWindow* w = offlineBonusWindow.Get()) w->CheckForBonus();
}

// A desktop game is mostly left by closing it, never sent to the background first: the
// absence that follows counts as well.
void GameManager::OnApplicationQuit() {
    StoreLeftAt();
}

}  // namespace km
