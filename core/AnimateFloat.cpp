#include "core/AnimateFloat.h"

#include <cmath>

#include "engine/Time.h"

namespace km {

AnimateFloat::AnimateFloat(float val, float animTime, bool isGameTime)
    : current_(val), target_(val), animLength_(animTime), gameTime_(isGameTime) {
    lastGetTime_ = Now();
}

float AnimateFloat::Now() const { return gameTime_ ? Time::time() : Time::realtimeSinceStartup(); }

void AnimateFloat::Normalize() {
    const float now = Now();
    const float elapsed = now - lastGetTime_;
    // NaN when there is no glide (speed 0), which lands on the target like a finished one.
    const float remaining = (target_ - current_) / animSpeed_;
    if (remaining > elapsed) {
        current_ += elapsed * animSpeed_;
    } else {
        current_ = target_;
        animating_ = false;
    }
    lastGetTime_ = now;
}

void AnimateFloat::Set(double newValue, bool overrideSame, bool resetAnimTime) {
    Normalize();
    const float value = static_cast<float>(newValue);
    if (std::fabs(target_ - value) <= 0.01f && !overrideSame) return;
    const float timeLeft = animating_ ? (target_ - current_) / animSpeed_ : 0.0f;
    const float duration = resetAnimTime ? animLength_ : animLength_ - timeLeft;
    // A zero duration gives an infinite (or NaN) speed, which the next read turns into an
    // instant jump to the target.
    animSpeed_ = (value - current_) / duration;
    target_ = value;
    animating_ = true;
}

void AnimateFloat::SetInstant(double newValue) {
    Normalize();
    current_ = target_ = static_cast<float>(newValue);
    animSpeed_ = 0;
    animating_ = false;
}

float AnimateFloat::Current() {
    Normalize();
    return current_;
}

float AnimateFloat::Target() {
    Normalize();
    return target_;
}

bool AnimateFloat::Animating() {
    Normalize();
    return animating_;
}

}  // namespace km
