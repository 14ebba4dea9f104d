#include "engine/Time.h"

#include <algorithm>

namespace km {

void Time::Reset() {
    time_ = unscaledTime_ = realtime_ = fixedTime_ = fixedAccumulator_ = 0;
    deltaTime_ = unscaledDeltaTime_ = 0;
    timeScale_ = 1;
    frameCount_ = 0;
    inFrame_ = false;
}

void Time::BeginFrame(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    realtime_ += realDelta;
    // A long stall (a debugger, a slow disk) must not turn into one giant simulation step.
    double clamped = std::min(realDelta, static_cast<double>(kMaximumDeltaTime));
    unscaledDeltaTime_ = static_cast<float>(clamped);
    unscaledTime_ += clamped;
    deltaTime_ = static_cast<float>(clamped * timeScale_);
    time_ += deltaTime_;
    fixedAccumulator_ += deltaTime_;
    ++frameCount_;
}

bool Time::NextFixedStep() {
    // A small tolerance keeps 0.02 s frames from skipping a step to rounding.
    if (fixedAccumulator_ + 1e-7 < kFixedDeltaTime) return false;
    fixedAccumulator_ -= kFixedDeltaTime;
    fixedTime_ += kFixedDeltaTime;
    return true;
}

}  // namespace km
