#pragma once
// The device's haptic feedback: whether it has any, and playing an impact of a given
// strength. CreateDesktopHaptics (DesktopHaptics.h) is this platform's: a desktop has none.

#include <memory>

namespace km {

enum class HapticImpact { Light, Medium };

class IHaptics {
public:
    virtual ~IHaptics() = default;
    virtual bool Supported() const = 0;
    // Does nothing where haptics are not supported.
    virtual void Play(HapticImpact impact) = 0;
};

}  // namespace km
