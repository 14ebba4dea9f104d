#pragma once
// One production building of a location, a band of the workshop column. Its line: a worker
// brings a material into a crate slot; the smith forges a weapon onto a free rack slot each
// time the forge timer runs out and then waits for one material; a new, unarmed hero comes
// in at the door each time the hero timer runs out and walks to the smith; the hero at the
// smith takes a weapon (it flies into the hand), is armed with the workshop's stat levels
// and walks back out, and at the door the hero army takes it to the battle. Tapping a
// station speeds it up for a moment.
//
// Its progression lives here too: the five stats kept in the store (bought, speed, damage,
// critical chance, health) with their prices, the rack slots the level opens, the diamond
// prize for a maxed workshop, its share of the expected gold, its unlocking and its panel.
// Only the stats persist; the line (timers, queue, slot contents) starts empty each run and
// `Timewarp` makes a reopened location look as if it had kept running.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "workshop/HeroSkinManager.h"
#include "workshop/NumberTexts.h"

namespace km {

class Animator;
class Button;
class GraphicsSwitch;
class ItemSlot;
class LevelableStat;
class MovementSpeedEffect;
class SpriteRenderer;
class StageTimer;
class StandStillEffect;
class Text;

class HeroWorkshop : public Component {
public:
    KM_COMPONENT(HeroWorkshop)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Workshops;

    // ---- shared by every workshop of the open location ----
    static constexpr Vector3 workshopRoot{-20, 0, 0};
    static constexpr float workshopHeight = 5.5f;
    static constexpr int powerLevels = 50;
    static constexpr int maxOver = 10;
    static constexpr int kMaxInQueue = 5;  // heroes between the door and being armed
    static constexpr int kArmyLimit = 20;  // a full hero army sends newcomers home
    static constexpr float kTapBoostTime = 0.3f;

    static int Count();
    static HeroWorkshop* At(int n);
    // Workshops of the open location in creation order (destroyed ones already dropped).
    static const std::vector<Ref<HeroWorkshop>>& spawned();

    // Expected gold of a workshop with unlock level u at player level p: 0 outside u..u+10,
    // else the price of the five upgrade levels that player level stands for, four times.
    static double GoldOnLevel(int unlockLevel, int playerLevel, float levelCost = 10);
    // Fills the game state's expected-gold table from every workshop's unlock level. The
    // table is zeroed first, so filling it again replaces it instead of adding to it.
    static void FillExpectedGold(const std::vector<int>& unlockLevels, float levelCost = 10);

    // ---- scene references (template) ----
    std::vector<Ref<ItemSlot>> slots;          // the rack, in order
    std::vector<Ref<ItemSlot>> materialSlots;  // the crate
    Ref<GameObject> heroSpawn;                 // the door
    Ref<GameObject> blacksmith;                // where a hero waits to be armed
    Ref<GameObject> weaponSpawn;               // the forge
    Ref<GameObject> blacksmithSpawn;           // parent of the smith figure
    Ref<GameObject> workerTake;                // where workers come from and go back to
    Ref<GameObject> workerPut;                 // where they drop their load
    std::string worker;                        // the worker template
    Ref<StageTimer> weaponProgress, heroProgress, materialProgress;
    Ref<Button> heroTapper, smithTapper, workerTapper;

    // ---- panel (template; every one may be absent) ----
    Ref<Text> nameDisplay, levelDisplay, costDisplay;
    Ref<Button> lvlUpButton;
    Ref<GraphicsSwitch> lvlUpButtonGraphics;
    Ref<Text> lvlUpButtonLabel;
    Ref<GameObject> lvlUpButtonArrow;
    Ref<Text> levelProgressTM, unlocksAtLevelTM;
    Ref<GameObject> levelProgresbar;
    Ref<GameObject> nextInfo;  // holds the two labels and the bar shown on the next workshop
    Ref<GameObject> locks;     // shown while the workshop works
    // What the panel says, from content; {n} is the workshop's place in the column, {name}
    // its hero, {level} a level, {unlock} the unlock level and {dps} the damage per second.
    struct PanelTexts {
        std::string name, level, dps, lockedName, unlockNow, progress, unlocksAt;
        std::string upgrade, max, locked, open;
        void Visit(FieldVisitor& v);
    };
    PanelTexts texts;
    Ref<GameObject> lockVeil;  // shown while it does not
    // 0 locked, 1 working, 2 can be unlocked now, 3 the next to become available.
    Ref<GraphicsSwitch> graphics;
    Ref<SpriteRenderer> backdrop;
    std::vector<std::string> backdropSprites;  // by hero class; the room's look

    // ---- tuning (template) ----
    float baseHeroCooldown = 10;
    float baseWeaponCooldown = 10;
    float baseTransportCooldown = 10;
    float smithBoostEffect = 8;
    float heroBoostEffect = 3;
    float transportBoostEffect = 4;
    float levelCost = 10;
    std::vector<int> levelForSlot = {0, 5, 25, 55, 95};
    int baseLevel = 0;

    // ---- stats (made by ConnectInfo) ----
    std::shared_ptr<LevelableStat> Bought, speedLevel, damageLevel, critLevel, healthLevel;

    // ---- run-time state ----
    HeroArmy::WorkshopInfo info;
    int order = 0;
    bool fullyWorking = false;
    float heroCooldown = 0;
    float itemCooldown = 1;
    float materialCooldown = 0;
    bool waitForMaterial = false;
    int herosInQueue = 0;
    Ref<Entity> waiting;
    std::shared_ptr<StatusEffect> waitEffect;
    float tapSmithBoost = 0, tapHeroBoost = 0, tapTransportBoost = 0;
    std::unique_ptr<AnimateFloat> smoothHeroSpeed, smoothWorkerSpeed;
    std::shared_ptr<MovementSpeedEffect> movementModifier, workerMovementModifier;
    std::function<void(Entity*)> OnEquipped;
    Ref<GameObject> smith;

    // ---- the line ----
    float WeaponCooldown() const;
    float HeroCooldown() const;
    float TransportCooldown() const;
    float ItemBoost() const;
    float HeroBoost() const;
    float TransportBoost() const;
    bool HasPlace() const;
    bool HasItems() const;
    bool HasMaterialPlace() const;
    bool HasMaterial() const;
    int EstimatedUnits() const;
    bool RemoveOnSpawn() const;
    int ID() const;
    int SpeedLevel() const;

    void OnSmithTap();
    void OnHeroTap();
    void OnTransporterTap();
    void GiveStats(Entity& hero) const;
    void Timewarp(float t);
    void UpdateSlotCoords();

    void BaseLogic();
    void ProduceItem();
    void GetMaterial();
    void SendMaterial();
    Entity* SpawnHero();
    void EquipHero();

    // ---- progression ----
    std::string SavePrefix() const;
    int Level() const;
    int MaxLevel() const;
    bool IsMaxedOut() const;
    bool CanBeUpgraded() const;
    bool Locked() const;
    int AvalibleLevel() const { return info.unlockLevel; }
    double CostMultipler() const;
    double DPS() const;
    // The skin the line builds with; null without a skin manager or skins of the class.
    HeroSkinManager::HeroSkin* Skin() const;
    // What the panel and the stat texts read from the skin's hero template.
    const std::string& HeroName() const;

    void ConnectInfo(const HeroArmy::WorkshopInfo& description);
    void OpenStageUpdater();
    // Buys the workshop for free when the player's level allows it and any gold is held.
    bool TryPurchase();
    void CheckSlots();
    void CheckPrize(int prevLvl, int newLvl);
    void OnUnlock();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What the workshop reads from a hero template without making a hero: its name, its
    // stats and its weapon's damage.
    struct HeroTemplate;
    static const HeroTemplate& TemplateOf(const std::string& heroTemplateId);
    const HeroTemplate& Template() const;

private:
    void PanelDisplay();
    void ProductionDisplay();
    void ShowRings(bool show);
    void MakeSmith();
    void WireTappers();
    void OnBoughtChanged(int oldLevel, int newLevel);
    Entity* MakeHero(bool armed);
    void AttachWalkOut(Entity& hero);
    void WalkToSmith(Entity& hero);
    void PlaceAt(Entity& hero, Vector3 position);
    std::vector<Ref<Animator>> smithAnimators_;
    bool tappersWired_ = false;
    bool connected_ = false;
    int skinId_ = -1;
    HeroArmy::HeroSkinClass skinClass_ = HeroArmy::HeroSkinClass::Knight;
    // The panel's filled-in texts, so an unchanged panel fills nothing each frame.
    FilledText nameText_, levelText_, dpsText_, lockedNameText_, progressText_, unlocksAtText_;
};

}  // namespace km
