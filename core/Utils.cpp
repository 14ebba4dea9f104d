#include "core/Utils.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>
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

struct Armed {
    std::function<void()> callback;
    bool reoccuring = false;
    float period = 0;
};
// Due order: by deadline (kept distinct), then by id. Sorted, so a frame with nothing due
// looks at one entry only.
using Queue = std::map<std::pair<double, uint64_t>, Armed>;

// A recurring timeout that ran in the pass under way and re-arms when the pass ends. Its
// callback is empty while it runs.
struct Rearm {
    uint64_t id = 0;
    float period = 0;
    std::function<void()> callback;
    bool cancelled = false;
};

struct TimeoutState {
    Queue queue;
    std::unordered_map<uint64_t, Queue::iterator> byId;
    std::vector<Rearm> rearm;
    // Never reset: a handle kept from before a reset names nothing after it.
    uint64_t nextId = 1;
    // Bumped by every clear, so a pass whose run ended inside a callback stops and re-arms
    // nothing.
    uint64_t clears = 0;
    bool inPass = false;
};
TimeoutState& Timeouts() {
    static TimeoutState state;
    return state;
}

void ClearTimeouts() {
    auto& t = Timeouts();
    t.queue.clear();
    t.byId.clear();
    t.rearm.clear();
    ++t.clears;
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
// fixed step falls below the clock's resolution; nextafter covers what the formula cannot move.
double BumpDeadline(double t) {
    double next = t + t / 10'000'000.0 + 0.0001;
    return next != t ? next : std::nextafter(t, std::numeric_limits<double>::infinity());
}

// Our clock is readable everywhere on the main thread; before the first frame it reads 0,
// which gives the plain `after` deadline a clock-less registration would get.
double DeadlineAfter(float after, bool useTimescale) {
    const double now = Time::timeAsDouble();
    if (useTimescale) return now + after;
    return now + static_cast<double>(after) * (static_cast<double>(Time::timeScale()) +
                                               std::numeric_limits<float>::denorm_min());
}

bool DeadlineTaken(const Queue& queue, double deadline) {
    auto it = queue.lower_bound({deadline, 0});
    return it != queue.end() && it->first.first == deadline;
}

Utils::TimeoutCallback Insert(uint64_t id, std::function<void()> callback, double deadline,
                              bool reoccuring, float after) {
    auto& t = Timeouts();
    const double asked = deadline;
    while (DeadlineTaken(t.queue, deadline)) {
        deadline = BumpDeadline(deadline);
        if (!std::isfinite(deadline)) {
            Log::Error("SetTimeout: no free deadline left after " + std::to_string(asked) +
                       "; refused");
            return Utils::TimeoutCallback::None();
        }
    }
    const float period = reoccuring ? after : 0.0f;
    auto it =
        t.queue.emplace(std::pair{deadline, id}, Armed{std::move(callback), reoccuring, period})
            .first;
    t.byId[id] = it;
    return {deadline, reoccuring, period, id};
}

// The re-arm entry of a recurring timeout whose run is in the pass under way, or nullptr.
Rearm* RearmOf(uint64_t id) {
    for (auto& r : Timeouts().rearm)
        if (r.id == id && !r.cancelled) return &r;
    return nullptr;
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
    const double deadline = DeadlineAfter(after, useTimescale);
    if (!std::isfinite(deadline)) {
        Log::Error("SetTimeout: delay " + std::to_string(after) + " gives no finite deadline; refused");
        return TimeoutCallback::None();
    }
    return Insert(Timeouts().nextId++, std::move(callback), deadline, reoccuring, after);
}

void Utils::RemoveTimeout(const TimeoutCallback& handle) {
    if (handle.id == 0) return;
    auto& t = Timeouts();
    if (auto it = t.byId.find(handle.id); it != t.byId.end()) {
        t.queue.erase(it->second);
        t.byId.erase(it);
    } else if (Rearm* r = RearmOf(handle.id)) {
        r->cancelled = true;
    }
}

void Utils::ExecuteInstant(const TimeoutCallback& handle) {
    if (handle.id == 0) return;
    auto& t = Timeouts();
    // Removed before it runs, so a callback that executes or removes its own handle finds
    // nothing left to do.
    std::function<void()> callback;
    if (auto it = t.byId.find(handle.id); it != t.byId.end()) {
        callback = std::move(it->second->second.callback);
        t.queue.erase(it->second);
        t.byId.erase(it);
    } else if (Rearm* r = RearmOf(handle.id)) {
        // Ran earlier in this pass (or is running now, with no callback to hand): it ends here.
        r->cancelled = true;
        callback = std::move(r->callback);
    }
    if (!callback) return;
    try {
        callback();
    } catch (...) {
        Log::Error("ExecuteInstant: timeout callback threw " + ExceptionText(std::current_exception()));
    }
}

void Utils::HandleTimeouts() {
    auto& t = Timeouts();
    const double now = Time::timeAsDouble();
    if (t.inPass || t.queue.empty() || now < t.queue.begin()->first.first) return;

    // Recurring timeouts re-arm after the pass: a zero period (or a zero time scale) would
    // otherwise make the same timeout due again at once and never let the frame end.
    t.inPass = true;
    const uint64_t clears = t.clears;
    while (!t.queue.empty() && t.queue.begin()->first.first <= now) {
        auto node = t.queue.extract(t.queue.begin());
        const uint64_t id = node.key().second;
        t.byId.erase(id);
        Armed& armed = node.mapped();
        // Listed before it runs, so its own callback can still remove it.
        if (armed.reoccuring) t.rearm.push_back({id, armed.period, {}, false});
        bool threw = false;
        try {
            armed.callback();
        } catch (...) {
            Log::Error("A timeout callback threw " + ExceptionText(std::current_exception()) +
                       "; the other due timeouts run next frame");
            threw = true;
        }
        if (t.clears != clears) break;  // the run ended inside the callback: nothing re-arms
        // Nothing else adds to the list during a pass, so the last entry is this timeout's.
        if (armed.reoccuring) {
            Rearm& r = t.rearm.back();
            if (threw)
                r.cancelled = true;
            else
                r.callback = std::move(armed.callback);
        }
        if (threw) break;
    }
    t.inPass = false;
    if (t.clears != clears) return;

    std::vector<Rearm> rearm;
    rearm.swap(t.rearm);
    for (auto& r : rearm) {
        if (r.cancelled) continue;
        const double deadline = DeadlineAfter(r.period, false);
        if (!std::isfinite(deadline)) {
            Log::Error("A recurring timeout's period " + std::to_string(r.period) +
                       " gives no finite deadline; dropped");
            continue;
        }
        Insert(r.id, std::move(r.callback), deadline, true, r.period);
    }
    rearm.clear();
    t.rearm.swap(rearm);  // keeps the list's storage for the next pass
}

size_t Utils::PendingTimeouts() {
    auto& t = Timeouts();
    size_t n = t.queue.size();
    for (auto& r : t.rearm) n += r.cancelled ? 0 : 1;
    return n;
}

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
    ClearTimeouts();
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
    if (--s.liveComponents == 0) ClearTimeouts();
}

}  // namespace km
