#pragma once
// A number that glides to each new target in a fixed time, for counters and bars. It does no
// per-frame work: every read and change first brings `current` up to the clock.

namespace km {

class AnimateFloat {
public:
    // isGameTime: the scaled game clock (slows with the battle); otherwise real time.
    AnimateFloat(float val, float animTime, bool isGameTime);
    AnimateFloat() : AnimateFloat(0, 0, false) {}

    // Starts a glide from wherever the value is now. A target within 0.01 of the current
    // target is ignored unless overrideSame. resetAnimTime false shortens the glide by the
    // time the running one still needed.
    void Set(double newValue, bool overrideSame = false, bool resetAnimTime = true);
    void SetInstant(double newValue);

    float Current();
    float Target();
    bool Animating();
    operator float() { return Current(); }
    // The value of an animator that may be absent: 0 then.
    static float ValueOf(AnimateFloat* f) { return f ? f->Current() : 0.0f; }

    float animLength() const { return animLength_; }
    void SetAnimLength(float seconds) { animLength_ = seconds; }
    bool gameTime() const { return gameTime_; }

private:
    float Now() const;
    void Normalize();

    float current_ = 0;
    float target_ = 0;
    float animLength_ = 0;
    float animSpeed_ = 0;  // signed units per second of the running glide
    float lastGetTime_ = 0;
    bool gameTime_ = false;
    bool animating_ = false;
};

}  // namespace km
