#pragma once
// The game state of the battle scene: the player's currencies, level and experience, a few
// play statistics, the economy's tuning exponents and the main pop-up queue. Every frame it
// refreshes the top bar and turns each full 1000 experience into one level-up.
//
// Saved values are never cached: each property reads the store and each write goes to it
// with that property's quick-save choice. Scene references are all optional; a missing one
// is skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "battle/WaveInfoDisplayer.h"
#include "core/AnimateFloat.h"
#include "core/EventQueue.h"
#include "core/Utils.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class AnimateUI;
class GraphicsSwitch;
class OfflineBonusWindow;
class Image;
class Text;

class GameManager : public Component {
public:
    KM_COMPONENT(GameManager)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::GameState;

    static GameManager* Instance() { return instance_.Get(); }

    // ---- statics ----
    static constexpr int LevelsPerStage = 5;
    static constexpr int PowerPerLevel = 5;
    static constexpr int XPPerLevel = 1000;
    static constexpr size_t kGoldOnLevelCount = 1000;
    // The highest player level: the last of the expected-gold table, and far below where the
    // stats that grow with the level (enemy health, prices) stop being finite numbers.
    static constexpr int32_t kMaxLevel = static_cast<int32_t>(kGoldOnLevelCount) - 1;
    // The most experience kept: below 2^27 taking 1000 off a float is exact, so every level
    // it pays for is counted down; above, the subtraction would round to no change.
    static constexpr float kMaxXP = 1e8f;
    // Expected gold income at each player level (index = level), filled at start by the map.
    static inline std::array<double, kGoldOnLevelCount> GoldOnLevel{};

    // ---- economy tuning (content may override) ----
    // Single-precision values widened to double, as the economy has always computed them.
    double costExponent = static_cast<double>(1.2f);     // 1.2000000476837158
    double powerExponent = static_cast<double>(1.1f);    // 1.100000023841858
    double rewardExponent = static_cast<double>(1.15f);  // 1.149999976158142
    int hpLevelOverhead = 10;
    int minDamageLevelOverhead = 0;
    int maxDamageOverhead = 10;

    // ---- saved properties ----
    double Gold() const;
    void SetGold(double value);
    int32_t Diamonds() const;
    void SetDiamonds(int32_t value);
    double SumGold() const;
    void SetSumGold(double value);
    int32_t Level() const;
    void SetLevel(int32_t value);
    int32_t Session() const;
    void SetSession(int32_t value);
    float XP() const;
    void SetXP(float value);
    float TimeSpentPlaying() const;  // seconds
    void SetTimeSpentPlaying(float value);
    int32_t SolidersEverSpawned() const;
    void SetSolidersEverSpawned(int32_t value);

    // ---- derived ----
    // Share of the current level already earned.
    double LevelProgress() const;
    // Expected gold income of one level, between the current and the next level's entries.
    // From the table's last level on, the last entry holds.
    double BaseGoldAmount() const;

    // ---- unsaved state ----
    float LastDragonSpawn = -1000;  // unscaled seconds
    bool pauseLevel = false;        // the level-up screen is open: gains skip SumGold
    EventQueue mainPopupQueue;
    std::unique_ptr<AnimateFloat> goldAnim;
    std::unique_ptr<AnimateFloat> diamondsAnim;
    float timescale = 1;  // workshop pace multiplier (the speed booster changes it)

    // ---- scene references ----
    // One read-out of the top bar; every widget may be absent.
    struct LevelInfoDisplayer {
        Ref<Text> levelLabel;
        Ref<Text> goldLabel;
        Ref<Text> diamondsLabel;
        Ref<Image> fillBar;       // filled to the level progress
        Ref<GameObject> coin;     // where flying coins land
        Ref<GameObject> diamond;  // where flying diamonds land
        void Visit(FieldVisitor& v);
    };
    std::vector<LevelInfoDisplayer> levelInfoDisplayers;
    WaveInfoDisplayer waveInfo;  // filled by the current location's enemy army
    Ref<GameObject> mainMenu;    // shown while the battle runs
    Ref<GraphicsSwitch> boosterButton;
    // The dimming panel behind full-screen windows; while it is open the world ignores
    // drags and the back key belongs to the window. May be unset.
    Ref<AnimateUI> blackBackground;
    // Asked to check for a bonus at start and on every return to the foreground; may be unset.
    Ref<OfflineBonusWindow> offlineBonusWindow;

    // ---- operations ----
    // With addToTotal, active gold boosters multiply the amount and, unless pauseLevel, it
    // counts towards SumGold. Returns what was added.
    double AddGold(double amount, std::string_view source, bool addToTotal);
    // Equal amounts are affordable.
    bool TrySpendGold(double amount, std::string_view itemName);
    bool TrySpendDiamonds(int32_t amount, std::string_view itemName);
    int32_t AddDiamonds(int32_t amount, std::string_view source);
    // The level-up itself waits for the next frame. Experience is kept between 0 and kMaxXP.
    void AddXP(float amount);
    void LevelUp();
    void UpdateLevelBar(bool goldChange);
    void UpdateUI();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    void CountPlayingSecond();
    // When the player left, for the offline bonus, written to the file at once.
    void StoreLeftAt();
    // Brings saved values a damaged or hand-edited save put out of range back into it, with
    // one log line naming each: a level of 2147483647 would wrap on its next level-up, NaN gold
    // would swallow every earning, infinite experience would level up every frame for ever.
    void ClampSavedValues();

    static inline Ref<GameManager> instance_;
    // The texts last written to the read-outs, so a quiet frame formats nothing.
    struct Shown {
        int32_t level = INT32_MIN;
        float diamonds = -1;
        float gold = -1;
        bool valid = false;
    } shown_;
    std::string levelText_, goldText_, diamondsText_;
};

}  // namespace km
