/*
 * Hands out a haptics service that reports no support and does nothing when asked to play.
 */
#include "platform/DesktopHaptics.h"

namespace km {

namespace {

class DesktopHaptics : public IHaptics {
public:
    bool Supported() const override { return false; }
    void Play(HapticImpact) override {}
};

}  // namespace

std::unique_ptr<IHaptics> CreateDesktopHaptics() {
    return std::make_unique<DesktopHaptics>();
}

}  // namespace km
