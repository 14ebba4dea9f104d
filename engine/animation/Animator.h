#pragma once
// Plays an AnimatorController on its object's hierarchy: every frame it advances the current
// state (and the state it cross-fades into), follows the transitions whose conditions hold
// and writes the clips' values to the objects their paths name. A property that the current
// clip leaves alone goes back to the value it had when the animator bound it (its rest
// pose), so states never leak poses into each other.
//
// The game drives it through parameters (SetFloat, SetInteger, SetBool, SetTrigger) and reads
// where it is with GetCurrentStateInfo. While a cross-fade runs the current state is still the
// one being left; GetNextStateInfo names the one being entered.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Ref.h"
#include "engine/animation/AnimatorController.h"

namespace km {

class Animator final : public Component {
public:
    KM_COMPONENT(Animator)
    // After every game update, so the parameters set this frame show this frame.
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    enum class UpdateMode { Normal, UnscaledTime };

    struct StateInfo {
        std::string_view name, tag;  // empty name: no state (no controller, or no next state)
        float normalizedTime = 0;    // 0 at the start; a looping state goes on past 1, 2, ...
        float length = 0;            // seconds of its clip at speed 1
        float speed = 1;             // the state's own speed
        float speedMultiplier = 1;   // the value of its speed parameter (1 without one)
        bool loop = false;
        bool IsName(std::string_view n) const { return !name.empty() && name == n; }
        bool IsTag(std::string_view t) const { return !name.empty() && tag == t; }
    };

    const std::string& controllerId() const { return controllerId_; }
    // Binds the named controller and starts its entry state ("" unbinds).
    void SetController(std::string id);
    const AnimatorController* controller() const { return controller_.get(); }

    // Playback speed: multiplies every state's speed; 0 freezes the animator where it is.
    float speed() const { return speed_; }
    void SetSpeed(float s) { speed_ = s > 0 ? s : 0; }
    UpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(UpdateMode m) { updateMode_ = m; }

    // Unknown names and type mismatches are logged once per animator and otherwise ignored.
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    StateInfo GetCurrentStateInfo() const;
    StateInfo GetNextStateInfo() const;
    bool IsInTransition() const { return fading_; }
    // Jumps to a state at once, cutting any cross-fade.
    void Play(std::string_view state, float normalizedTime = 0);

    // Moves the animator on by `seconds` of its clock (times its playback speed) and writes
    // the pose; Update does this with the frame's time.
    void Advance(float seconds);
    // Finds the animated objects again after the hierarchy below changed (an armour part or
    // a weapon added); their current values become their rest pose.
    void Rebind();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    struct Playing {
        int state = -1;
        float time = 0;  // normalised
    };
    struct BoundSlot {
        Ref<Object> target;
        const PropertyBinding* binding = nullptr;
        AnimValue rest;
        std::string restText;
        AnimValue last;
        bool written = false;
    };

    int Parameter(std::string_view name, AnimatorParameterType type, bool write) const;
    float Rate(int state) const;
    float Length(int state) const;
    StateInfo Info(const Playing& p) const;
    bool Holds(const AnimatorController::Transition& t, float before, float after, bool loop) const;
    void Begin(const AnimatorController::Transition& t);
    void FollowTransitions(float before, float after);
    void Sample(const Playing& p, std::vector<AnimValue>& out, std::vector<uint32_t>& cursors) const;
    void WritePose();

    std::string controllerId_;
    float speed_ = 1;
    UpdateMode updateMode_ = UpdateMode::Normal;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<float> params_;
    Playing current_, next_;
    bool fading_ = false;
    float fadeElapsed_ = 0, fadeDuration_ = 0;
    std::vector<BoundSlot> slots_;
    std::vector<AnimValue> from_, to_;  // scratch poses, kept to spare allocations
    // Per curve of the clip each side plays: the key span it was last sampled in.
    std::vector<uint32_t> fromCursors_, toCursors_;
    mutable std::vector<std::string> warned_;
};

template <>
struct EnumNames<Animator::UpdateMode> {
    static constexpr std::string_view names[] = {"Normal", "UnscaledTime"};
};

}  // namespace km
