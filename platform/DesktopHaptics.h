#pragma once
// Haptics on a desktop: there is no motor to drive, so the service says so and plays nothing.
// The options window hides its vibration switch when it hears this.

#include <memory>

#include "platform/IHaptics.h"

namespace km {

std::unique_ptr<IHaptics> CreateDesktopHaptics();

}  // namespace km
