/*
 * Turns frame time into a pose on a hierarchy. SetController copies the parameter defaults and
 * binds the slots; from then on Advance moves the playing state or states, either carries a
 * running cross-fade on or looks for a transition, and ends in WritePose. WritePose samples the
 * state being left into from_, blends to_ over it during a fade, and writes what changed to the
 * bound objects. params_ and slots_ run parallel to the controller's own lists and are addressed
 * by its indices, so a change of controller has to rebuild both.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace km {

KM_REGISTER_COMPONENT(Animator);

namespace {

// The shorter signed turn from a to b in degrees. fmod leaves a value between -360 and 360, so one
// correction is enough: 350 to 10 gives -340, which becomes +20.
float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// Flags and texts have no halfway value, so a fade shows the entered state's value from its first
// frame. Angles take the shorter turn per component: 350 to 10 at w 0.5 gives 360, not 180.
AnimValue Blend(const PropertyBinding& b, const AnimValue& from, const AnimValue& to, float w) {
    if (b.discrete()) return to;
    AnimValue out;
    for (int k = 0; k < 4; ++k)
        out.f[k] = b.angles ? from.f[k] + DeltaAngle(from.f[k], to.f[k]) * w : from.f[k] + (to.f[k] - from.f[k]) * w;
    return out;
}

const char* ParameterTypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

}  // namespace

void Animator::Visit(FieldVisitor& v) {
    v.Field("controller", controllerId_);
    v.Field("speed", speed_);
    v.Field("updateMode", updateMode_);
    if (v.IsReading() && speed_ < 0) v.Error("speed must be 0 or more");
}

void Animator::Awake() {
    if (!controllerId_.empty()) SetController(controllerId_);
}

void Animator::Update() {
    Advance(updateMode_ == UpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

// Dropping the old slots before Rebind matters: it matches old slots by index, and another
// controller's indices mean other properties. Every rest value is therefore read anew. The id is
// taken by value, so Awake can pass controllerId_ itself.
void Animator::SetController(std::string id) {
    controllerId_ = std::move(id);
    controller_ = controllerId_.empty() ? nullptr : AnimatorController::Get(controllerId_);
    params_.clear();
    slots_.clear();
    current_ = next_ = {};
    fading_ = false;
    if (!controller_) return;
    // All parameter types share one float list: flags and triggers are 0 or 1.
    for (const auto& p : controller_->parameters()) params_.push_back(p.defaultValue);
    current_ = {controller_->entryState(), 0};
    Rebind();
}

// Starts every slot as unwritten, so the closing WritePose sends the whole pose again, even while
// the animator is frozen.
void Animator::Rebind() {
    if (!controller_) return;
    const auto& defs = controller_->slots();
    std::vector<BoundSlot> old = std::move(slots_);
    // Sized once: rest texts are pointed at inside the vector.
    slots_.assign(defs.size(), {});
    for (size_t i = 0; i < defs.size(); ++i) {
        BoundSlot& s = slots_[i];
        s.binding = defs[i].binding;
        Transform* t = transform().Find(defs[i].path);
        Object* target = t ? s.binding->resolve(*t->gameObject()) : nullptr;
        s.target = target;
        if (!target) continue;  // a part this rig does not have: its curves do nothing
        // A slot still on the same object keeps its first rest value. The object now holds an
        // animated value, and reading that would turn the present pose into the rest pose.
        if (i < old.size() && old[i].target.Get() == target) {
            s.rest = old[i].rest;
            s.restText = old[i].restText;
        } else {
            s.rest = s.binding->read(*target);
            if (s.rest.text) s.restText = *s.rest.text;
        }
        // The text pointer read from the object, or copied from the old slot, points at storage
        // this slot does not own; it is turned to the slot's own copy.
        if (s.binding->kind == AnimValueKind::Text) s.rest.text = &s.restText;
    }
    // Sample writes by slot index without growing its output, so both poses need one entry per
    // slot.
    from_.resize(slots_.size());
    to_.resize(slots_.size());
    WritePose();
}

// ---------------- parameters ----------------

int Animator::Parameter(std::string_view name, AnimatorParameterType type, bool write) const {
    // Gives the index into params_, or -1 when the name or type does not fit. Without a controller
    // it returns -1 silently.
    int i = controller_ ? controller_->FindParameter(name) : -1;
    const char* problem = nullptr;
    if (i < 0) problem = "has no parameter";
    else if (controller_->parameters()[i].type != type) problem = "has a parameter of another type named";
    if (!problem) return i;
    if (controller_ && std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.emplace_back(name);
        Log::Warning("Animator on '" + gameObject()->name() + "' (" + controllerId_ + ") " + problem + " '" +
                     std::string(name) + "'" + (write ? std::string(" (set as ") + ParameterTypeName(type) + ")" : ""));
    }
    return -1;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (int i = Parameter(name, AnimatorParameterType::Float, true); i >= 0) params_[i] = value;
}
void Animator::SetInteger(std::string_view name, int value) {
    // Kept as a float, which holds whole numbers exactly up to 16777216 either way.
    if (int i = Parameter(name, AnimatorParameterType::Int, true); i >= 0) params_[i] = static_cast<float>(value);
}
void Animator::SetBool(std::string_view name, bool value) {
    if (int i = Parameter(name, AnimatorParameterType::Bool, true); i >= 0) params_[i] = value ? 1.0f : 0.0f;
}
// The trigger stays set until a transition that names it begins or ResetTrigger clears it; setting
// it twice before then counts once.
void Animator::SetTrigger(std::string_view name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) params_[i] = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) params_[i] = 0;
}
float Animator::GetFloat(std::string_view name) const {
    int i = Parameter(name, AnimatorParameterType::Float, false);
    return i >= 0 ? params_[i] : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    int i = Parameter(name, AnimatorParameterType::Int, false);
    return i >= 0 ? static_cast<int>(params_[i]) : 0;
}
bool Animator::GetBool(std::string_view name) const {
    int i = Parameter(name, AnimatorParameterType::Bool, false);
    return i >= 0 && params_[i] != 0;
}
// Accepts a parameter of any type and logs nothing, so it suits asking before setting.
bool Animator::HasParameter(std::string_view name) const {
    return controller_ && controller_->FindParameter(name) >= 0;
}

// ---------------- states ----------------

float Animator::Length(int state) const {
    int clip = controller_->states()[state].clip;
    return clip >= 0 ? controller_->clips()[clip]->length() : 0.0f;
}

// A negative product plays the state backwards, and a speed parameter at 0 holds it still.
float Animator::Rate(int state) const {
    const auto& s = controller_->states()[state];
    return s.speed * (s.speedParameter >= 0 ? params_[s.speedParameter] : 1.0f);
}

// The name and tag are views into the controller's states, so they are good only while that
// controller lives.
Animator::StateInfo Animator::Info(const Playing& p) const {
    StateInfo info;
    if (!controller_ || p.state < 0) return info;
    const auto& s = controller_->states()[p.state];
    info.name = s.name;
    info.tag = s.tag;
    info.normalizedTime = p.time;
    info.length = Length(p.state);
    info.speed = s.speed;
    info.speedMultiplier = s.speedParameter >= 0 ? params_[s.speedParameter] : 1.0f;
    info.loop = s.loop;
    return info;
}

Animator::StateInfo Animator::GetCurrentStateInfo() const { return Info(current_); }
// next_ keeps its last value once a fade is over, so fading_ decides whether there is a next
// state.
Animator::StateInfo Animator::GetNextStateInfo() const { return fading_ ? Info(next_) : StateInfo{}; }

void Animator::Play(std::string_view state, float normalizedTime) {
    int s = controller_ ? controller_->FindState(state) : -1;
    if (s < 0) {
        if (std::find(warned_.begin(), warned_.end(), state) == warned_.end()) {
            warned_.emplace_back(state);
            Log::Warning("Animator on '" + gameObject()->name() + "' has no state '" + std::string(state) + "' to play");
        }
        return;
    }
    // Time is in clip lengths: 0.5 starts halfway through. Parameters and pending triggers are
    // left as they are.
    current_ = {s, normalizedTime};
    fading_ = false;
    WritePose();
}

// before and after are the current state's normalised times around this step. Every condition must
// hold; alternatives are written as separate transitions.
bool Animator::Holds(const AnimatorController::Transition& t, float before, float after, bool loop) const {
    // A state that does not loop may leave on any step from the exit point on. For a loop with
    // exit time 0.75, a step from 1.7 to 1.8 takes the floor from 0 to 1 and passes; 1.8 to 1.9
    // stays at 1 and does not.
    if (t.hasExitTime) {
        if (after < t.exitTime) return false;
        // A looping state passes the exit point once per loop; the transition waits for a pass.
        if (loop && std::floor(after - t.exitTime) == std::floor(before - t.exitTime) && before >= t.exitTime)
            return false;
    }
    for (const auto& c : t.conditions) {
        float v = params_[c.parameter];
        bool ok = false;
        switch (c.op) {
            case AnimatorController::Op::If: ok = v != 0; break;
            case AnimatorController::Op::IfNot: ok = v == 0; break;
            case AnimatorController::Op::Greater: ok = v > c.threshold; break;
            case AnimatorController::Op::Less: ok = v < c.threshold; break;
            case AnimatorController::Op::Equals: ok = v == c.threshold; break;
            case AnimatorController::Op::NotEquals: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::Begin(const AnimatorController::Transition& t) {
    // Only the triggers this transition asked for are used up; others stay pending. This comes
    // before the duration test so that instant changes use theirs up too.
    for (const auto& c : t.conditions)
        if (controller_->parameters()[c.parameter].type == AnimatorParameterType::Trigger) params_[c.parameter] = 0;
    if (t.duration <= 0) {
        current_ = {t.to, 0};
        return;
    }
    // current_ remains the state being left and goes on playing under the fade.
    next_ = {t.to, 0};
    fading_ = true;
    fadeElapsed_ = 0;
    fadeDuration_ = t.duration;
}

// Begins at most one transition per step. Any-state transitions go first, then the state's own,
// each in list order, so earlier entries win.
void Animator::FollowTransitions(float before, float after) {
    const auto& state = controller_->states()[current_.state];
    for (const auto& t : controller_->anyStateTransitions()) {
        // Without this, an any-state transition whose condition stays true would restart its own
        // target again and again.
        if (t.to == current_.state && !t.toSelf) continue;
        if (Holds(t, before, after, state.loop)) return Begin(t);
    }
    for (const auto& t : state.transitions)
        if (Holds(t, before, after, state.loop)) return Begin(t);
}

void Animator::Advance(float seconds) {
    if (!controller_ || current_.state < 0) return;
    float dt = seconds * speed_;
    // Written so that a time that is not a number stops here as well.
    if (!(dt > 0)) return;  // frozen (or paused): the pose and the state stand still
    auto step = [&](Playing& p) {
        float len = Length(p.state);
        // Seconds become clip lengths: 0.1 s of a 0.8 s clip at rate 1 adds 0.125. A state of
        // length 0 counts plain seconds instead.
        p.time += dt * Rate(p.state) / (len > 0 ? len : 1.0f);
    };
    float before = current_.time;
    step(current_);
    if (fading_) {
        step(next_);
        fadeElapsed_ += dt;
        if (fadeElapsed_ >= fadeDuration_) {
            // The entered state keeps the time it gathered during the fade, so its motion does not
            // jump.
            current_ = next_;
            fading_ = false;
        }
    } else {
        // Reached only when no fade is running, so a trigger set during one waits until the fade
        // is over.
        FollowTransitions(before, current_.time);
    }
    WritePose();
}

// ---------------- pose ----------------

void Animator::Sample(const Playing& p, std::vector<AnimValue>& out, std::vector<uint32_t>& cursors) const {
    // Needs `out` to have one entry per slot.
    int clip = controller_->states()[p.state].clip;
    if (clip < 0) {
        for (size_t i = 0; i < slots_.size(); ++i) out[i] = slots_[i].rest;
        return;
    }
    // Every slot gets its value once: the rest pose where the clip has no curve.
    for (int i : controller_->restSlots(clip))
        out[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i)].rest;
    const AnimationClip& c = *controller_->clips()[clip];
    const auto& slotOf = controller_->curveSlots(clip);
    float len = c.length();
    // A loop plays the fraction: 2.25 on a 0.8 s clip samples 0.2 s, and exactly 1 is the start
    // again. Other states hold their last frame.
    float t = controller_->states()[p.state].loop ? (p.time - std::floor(p.time)) * len : std::clamp(p.time, 0.0f, 1.0f) * len;
    const auto& curves = c.curves();
    // Cursors left from another clip may stay, as AnimationClip::Sample checks each before using
    // it.
    if (cursors.size() < curves.size()) cursors.resize(curves.size(), 0);
    for (size_t k = 0; k < curves.size(); ++k) out[slotOf[k]] = AnimationClip::Sample(curves[k], t, cursors[k]);
}

void Animator::WritePose() {
    if (!controller_ || current_.state < 0 || slots_.empty()) return;
    Sample(current_, from_, fromCursors_);
    if (fading_) {
        Sample(next_, to_, toCursors_);
        // 0.1 s into a 0.25 s fade gives 0.4.
        float w = fadeDuration_ > 0 ? std::clamp(fadeElapsed_ / fadeDuration_, 0.0f, 1.0f) : 1.0f;
        for (size_t i = 0; i < slots_.size(); ++i) from_[i] = Blend(*slots_[i].binding, from_[i], to_[i], w);
    }
    // The comparison is with what this animator last wrote, not with the object, so a value set
    // elsewhere stays until the animated value changes.
    for (size_t i = 0; i < slots_.size(); ++i) {
        BoundSlot& s = slots_[i];
        // Only what changed is written: a standing pose costs no transform updates.
        if (s.written && s.last == from_[i]) continue;
        Object* target = s.target.Get();
        if (!target) continue;
        AnimationBindings::Write(*s.binding, *target, from_[i]);
        s.last = from_[i];
        s.written = true;
    }
}

}  // namespace km
