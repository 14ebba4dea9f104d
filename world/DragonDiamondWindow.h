#pragma once
// The diamond dragon's window: a larger number of diamonds, for a rewarded video only.
// Closing it without the video pays nothing (and counts as declining the offer).

#include <cstdint>

#include "world/WindowWithDragon.h"

namespace km {

class Text;

class DiamondDragonWindow : public WindowWithDragon {
public:
    KM_COMPONENT(DiamondDragonWindow)

    // ---- set in content ----
    Ref<Text> diamonds;
    Ref<Button> buttonClaim;  // the video button; the diamonds fly from it
    Ref<Button> buttonClose;
    // ---- state ----
    int32_t diamondGain = 0;

    void TryAd();

    void OpenUI() override;
    void Awake() override;
    void Visit(FieldVisitor& v) override;

private:
    uint64_t opening_ = 0;
};

}  // namespace km
