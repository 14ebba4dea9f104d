#pragma once
// Haptic feedback for taps the scene binds to it: a medium impact for weighty moments, a
// light one for small ones, while the options' vibration switch is on. On a device without haptics
// (every desktop) both do nothing and isVibraReady says so, which the options window reads to hide
// its vibration switch.
//
// One instance per run: it lives across scene loads and a second copy destroys itself.

#include <memory>
#include <string_view>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "platform/IHaptics.h"

namespace km {

class VibraManager : public Component {
public:
    KM_COMPONENT(VibraManager)

    static VibraManager* Instance() { return instance_.Get(); }

    // The options' vibration switch, saved: 1 plays impacts, 0 keeps the device still.
    static constexpr std::string_view kVibraKey = "Vibra";
    static bool Enabled();
    static void SetEnabled(bool on);

    bool vibraReady = false;  // the device supports haptics; known once started
    HapticImpact vibraHeavy = HapticImpact::Medium;
    HapticImpact vibraLight = HapticImpact::Light;

    // Before Start: the haptics to use instead of this platform's.
    void UseHaptics(std::unique_ptr<IHaptics> haptics);

    void playVibraHeavy();
    void playVibraLight();
    bool isVibraReady() const { return vibraReady; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    static inline Ref<VibraManager> instance_;
    std::unique_ptr<IHaptics> haptics_;
};

}  // namespace km
