#include "core/Utils.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Physics.h"

namespace km {

KM_REGISTER_COMPONENT(Utils);

namespace {

using TimeoutMap = std::map<Utils::TimeoutCallback, std::function<void()>>;

// Sorted by deadline, so a frame with nothing due looks at one entry only.
TimeoutMap& Timeouts() {
    static TimeoutMap map;
    return map;
}

struct StaticState {
    bool shuttingDown = false;
    DateTime now{};
    double whenTaken = -1;
    int liveComponents = 0;
};
StaticState& State() {
    static StaticState state;
    return state;
}

// The next distinct deadline after `t`. The relative step keeps large deadlines apart once a
// fixed step falls below a float's resolution; nextafter covers what the formula cannot move.
float BumpDeadline(float t) {
    float next = t + t / 10'000'000.0f + 0.0001f;
    return next != t ? next : std::nextafter(t, std::numeric_limits<float>::infinity());
}

Utils::TimeoutCallback Register(std::function<void()> callback, float deadline, bool reoccuring, float after) {
    auto& map = Timeouts();
    Utils::TimeoutCallback handle{deadline, reoccuring, reoccuring ? after : 0.0f};
    while (map.count(handle) != 0) {
        handle.T = BumpDeadline(handle.T);
        if (!std::isfinite(handle.T)) {
            Log::Error("SetTimeout: no free deadline left after " + std::to_string(deadline) + "; refused");
            return Utils::TimeoutCallback::None();
        }
    }
    map.emplace(handle, std::move(callback));
    return handle;
}

std::string ExceptionText(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "an unknown exception";
    }
}

}  // namespace

// ---- timeouts ----

Utils::TimeoutCallback Utils::SetTimeout(std::function<void()> callback, float after, bool reoccuring,
                                         bool useTimescale) {
    if (!callback) {
        Log::Error("SetTimeout: empty callback refused");
        return TimeoutCallback::None();
    }
    // Our clock is readable everywhere on the main thread; before the first frame it reads 0,
    // which gives the plain `after` deadline a clock-less registration would get.
    const float now = Time::time();
    const float deadline = useTimescale
                               ? now + after
                               : now + after * (Time::timeScale() + std::numeric_limits<float>::denorm_min());
    if (!std::isfinite(deadline)) {
        Log::Error("SetTimeout: delay " + std::to_string(after) + " gives no finite deadline; refused");
        return TimeoutCallback::None();
    }
    return Register(std::move(callback), deadline, reoccuring, after);
}

void Utils::RemoveTimeout(const TimeoutCallback& handle) { Timeouts().erase(handle); }

void Utils::ExecuteInstant(const TimeoutCallback& handle) {
    auto& map = Timeouts();
    auto it = map.find(handle);
    if (it == map.end()) return;
    // Removed before it runs, so a callback that executes or removes its own handle finds
    // nothing left to do.
    std::function<void()> callback = std::move(it->second);
    map.erase(it);
    try {
        callback();
    } catch (...) {
        Log::Error("ExecuteInstant: timeout callback threw " + ExceptionText(std::current_exception()));
    }
}

void Utils::HandleTimeouts() {
    auto& map = Timeouts();
    const float now = Time::time();
    if (map.empty() || now < map.begin()->first.T) return;

    // Recurring timeouts re-arm after the pass: a zero period (or a zero time scale) would
    // otherwise make the same timeout due again at once and never let the frame end.
    std::vector<std::pair<std::function<void()>, float>> rearm;
    auto rearmAll = [&rearm] {
        for (auto& [callback, period] : rearm) SetTimeout(std::move(callback), period, true, false);
    };
    while (!map.empty() && map.begin()->first.T <= now) {
        auto node = map.extract(map.begin());
        const TimeoutCallback handle = node.key();
        std::function<void()> callback = std::move(node.mapped());
        try {
            callback();
        } catch (...) {
            Log::Error("A timeout callback threw " + ExceptionText(std::current_exception()) +
                       "; the other due timeouts run next frame");
            rearmAll();
            return;
        }
        if (handle.isReoccuring) rearm.emplace_back(std::move(callback), handle.reoccurTime);
    }
    rearmAll();
}

size_t Utils::PendingTimeouts() { return Timeouts().size(); }

// ---- formatting ----

std::string Utils::FormatAmount(double amount, int maxPlaces, bool roundInt) {
    if (roundInt) amount = std::floor(amount);
    size_t i = 0;
    // Bounded, so an infinite amount ends as "Quite much" instead of dividing forever.
    while (amount >= 1000 && i < Suffix.size()) {
        amount /= 1000;
        ++i;
    }
    if (i >= Suffix.size()) return "Quite much";

    int decimals = maxPlaces - 1 - (amount >= 100 ? 1 : 0) - (amount >= 10 ? 1 : 0);
    decimals = decimals < 0 ? 0 : decimals > 2 ? 2 : decimals;

    // to_chars breaks exact halves to even; players expect 0.125 to show as 0.13.
    static constexpr double kScale[] = {1, 10, 100};
    const double twice = amount * 2 * kScale[decimals];
    if (twice == std::floor(twice) && std::fmod(twice, 2) != 0)
        amount = std::round(amount * kScale[decimals]) / kScale[decimals];

    // Wide enough for the longest fixed form of a (negative) double.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    if (decimals > 0) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    std::string text(buf, end);
    if (text == "-0") text = "0";
    text += Suffix[i];
    return text;
}

// ---- clock and flags ----

DateTime Utils::DateTimeNowCached() {
    auto& s = State();
    const double frameTime = Time::unscaledTimeAsDouble();
    if (s.whenTaken != frameTime) {
        s.now = Clock::Now();
        s.whenTaken = frameTime;
    }
    return s.now;
}

bool Utils::IsShuttingDown() { return State().shuttingDown; }
void Utils::SetShuttingDown(bool v) { State().shuttingDown = v; }

void Utils::ResetState() {
    Timeouts().clear();
    auto& s = State();
    s.shuttingDown = false;
    s.now = DateTime{};
    s.whenTaken = -1;
}

// ---- random, screen and scene helpers ----

Vector3 Utils::RandomInCircle() {
    const float angle = Random::Range(0.0f, 360.0f);
    const float radius = std::sqrt(Random::value());
    return Quaternion::AngleAxis(angle, Vector3::Up()) * Vector3::Forward() * radius;
}

float Utils::AspectRatio() { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Vector3 Utils::Flatten(Vector3 v, float newY) { return {v.x, newY, v.z}; }

void Utils::SimulatePhysics(float t, float dt, bool removeVelocities) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Error("SimulatePhysics: step " + std::to_string(dt) + " must be positive; nothing simulated");
        return;
    }
    Physics::SetAutoSimulation(false);
    // Summed in double: a float sum stops growing once dt falls below its resolution.
    for (double simulated = 0; simulated < t; simulated += dt) Physics::Simulate(dt);
    Physics::SetAutoSimulation(true);
    if (removeVelocities) Physics::ClearAllVelocities();
}

void Utils::DestroyChildren(GameObject* object, bool immediate) {
    if (!object) return;
    // Handles, not the live list: destroying at once changes the list, and a child's
    // OnDestroy may take a sibling with it.
    std::vector<Ref<GameObject>> children(object->children().begin(), object->children().end());
    Scene& scene = object->scene();
    for (auto& ref : children) {
        GameObject* child = ref.Get();
        if (!child) continue;
        if (immediate) scene.DestroyImmediate(child);
        else scene.Destroy(child);
    }
}

// ---- the component ----

void Utils::Awake() {
    auto& s = State();
    // The first Utils of a run starts it afresh; the timeouts registered so far stay.
    if (s.liveComponents++ == 0) {
        s.shuttingDown = false;
        s.whenTaken = -1;
    }
}

void Utils::Update() { HandleTimeouts(); }

void Utils::OnApplicationQuit() { SetShuttingDown(true); }

void Utils::OnDestroy() {
    auto& s = State();
    if (--s.liveComponents == 0) Timeouts().clear();
}

}  // namespace km
