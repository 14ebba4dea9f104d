#pragma once
// The three ability buttons of the battle screen: the primary and the secondary powerup slot
// and the superhero button, with the video that resets their cooldowns beside them.
//
// A tap goes to the selection screens (PowerupAndHeroScreen.h), which fire a filled, ready
// ability or open the ability panel on the button. Without those screens on the scene a tap
// fires the ability directly. The slots' covers, timers and icons are the powerup manager's
// (PowerupManager.h); the superhero button's are shown through the superhero manager.
//
// Each button also shows whether it holds something: `lockState` 0 while it is empty and
// the panel cannot be opened yet (a lock), 1 while it is empty and a tap opens the panel (a
// plus), 2 while it holds an ability. The superhero button is hidden while the scene has no
// superhero manager: there is nothing to summon or choose.

#include "abilities/SuperheroManager.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Button;
class GraphicsSwitch;
class Image;
class RectTransform;

class AbilityButtons : public Component {
public:
    KM_COMPONENT(AbilityButtons)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    static AbilityButtons* Instance() { return instance_.Get(); }

    static constexpr int kLockedEmpty = 0;
    static constexpr int kOpenEmpty = 1;
    static constexpr int kFilled = 2;

    // ---- set in content ----
    Ref<Button> primaryButton, secondaryButton, superheroButton;
    Ref<Image> primaryIcon, secondaryIcon;
    Ref<GraphicsSwitch> primarySwitch, secondarySwitch;             // 1 ready, 0 cooling down
    Ref<GraphicsSwitch> primaryLock, secondaryLock, superheroLock;  // the lock states above
    SuperheroInfoDisplayer superhero;                               // the superhero button's looks
    Ref<GameObject> superheroRoot;  // hidden without a superhero manager

    // Plays every particle system under the button (a fired ability).
    static void PlayParticles(Button* button);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void ShowLocks();
    static inline Ref<AbilityButtons> instance_;
};

}  // namespace km
