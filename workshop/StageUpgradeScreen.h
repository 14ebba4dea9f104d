#pragma once
// The two windows of a workshop (a "stage" in their texts): the upgrade screen that sells its
// speed, health, damage and critical-hit levels and shows which weapon slots the workshop
// level opens, and the short celebration shown when a workshop's hero has been chosen. Both
// are content windows (content/templates/upgrade/) with one live instance each; the first
// call that needs one makes it from its template when the scene has none.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "presentation/AnimateUI.h"
#include "workshop/CanvasFigure.h"
#include "workshop/NumberTexts.h"

namespace km {

class Button;
class HeroWorkshop;
class Image;
class RectTransform;
class SpriteRenderer;
class LevelableStatDisplay;
class Text;

// One weapon slot's read-out: the weapon when open, a lock and its level when not.
class StageUpdaterSlot : public Component {
public:
    KM_COMPONENT(StageUpdaterSlot)
    Ref<GameObject> lockImg;
    Ref<Image> weapon;
    Ref<Text> level;
    std::string levelFormat = "LVL. {0}";

    void Render(const std::string& sprite, bool locked, int unlockLevel);
    void Visit(FieldVisitor& v) override;

private:
    FilledText levelText_;
};

class StageUpgradeScreen : public AnimateUI {
public:
    KM_COMPONENT(StageUpgradeScreen)
    static constexpr std::string_view kTemplate = "upgrade/stage_upgrade";

    // The live screen, or null.
    static StageUpgradeScreen* Instance() { return instance_.Get(); }
    // The live screen, or one made from kTemplate on the window layer when the scene has
    // none; null (and a log line) when the template is missing.
    static StageUpgradeScreen* Get(Scene& scene);

    Ref<LevelableStatDisplay> speedDisplay, healthDisplay, damageDisplay, critDisplay;
    Ref<Text> level;
    Ref<Text> maxOutText;
    Ref<Image> bar;
    std::vector<Ref<StageUpdaterSlot>> slots;
    Ref<Button> closeButton;
    // The texts, from the template.
    std::string levelFormat = "Stage {0} - Level {1}/200";
    std::string maxText = "MAX";
    std::string prizeFormat = "<sprite=1>+{0}";

    HeroWorkshop* workshop() const { return workshop_.Get(); }
    void SelectWorkshop(HeroWorkshop* workshop);

    void OpenUI() override;
    void Update() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    // The first sprite of a weapon template (the picture a slot shows), "" without one.
    static std::string WeaponSprite(Scene& scene, const std::string& weaponTemplate);

private:
    void Refresh();
    static inline Ref<StageUpgradeScreen> instance_;
    Ref<HeroWorkshop> workshop_;
    // Refreshed every frame while shown: filled in again only when a number changes.
    FilledText levelText_, prizeText_;
};

// The celebration: the new hero, large and taunting, with its name, for three seconds.
class StageUnlockScreen : public AnimateUI {
public:
    KM_COMPONENT(StageUnlockScreen)
    static constexpr std::string_view kTemplate = "upgrade/stage_unlock";
    static constexpr float kShowFor = 3;

    static StageUnlockScreen* Instance() { return instance_.Get(); }
    static StageUnlockScreen* Get(Scene& scene);

    Ref<Text> nameDisplay;
    Ref<GameObject> happyRoot;  // holds the shown hero
    float happyScale = 2.5f;
    // Canvas units per world unit of the figure before `happyScale` (the art's 100 px a unit).
    float pixelsPerUnit = 100;

    void OpenForStage(HeroWorkshop& workshop);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowFigure(GameObject& figure);
    void FollowFigure();
    CanvasFigure figureView_;

    static inline Ref<StageUnlockScreen> instance_;
    int shown_ = 0;  // which opening the pending close belongs to
};

}  // namespace km
