#pragma once
// The game's small toolbox: timeouts on the game clock, amount formatting, the shutdown flag,
// a cached "now", and list, random and scene helpers. One Utils component runs the timeouts.
//
// Timeouts belong to the run that registered them: when the last Utils component of a scene
// is destroyed (a scene change, a quit, the end of a test's HeadlessGame) the pending ones are
// dropped, since their callbacks point into the objects that just went away. Registering
// before the scene's Utils wakes up is fine. ResetState() puts all static state back to its
// start values for code that runs without a Utils component.

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Random.h"

namespace km {

class GameObject;

class Utils : public Component {
public:
    KM_COMPONENT(Utils)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Timeouts;

    // The handle of one timeout. It names its timeout for the timeout's whole life: a
    // recurring one keeps its handle through every re-arm, so RemoveTimeout stops it whenever
    // it is called. Identity is `id` (0 for None and for hand-made records, which name
    // nothing); T is the deadline given at registration, in seconds of the game clock.
    struct TimeoutCallback {
        double T = -1;
        bool isReoccuring = false;
        float reoccurTime = 0;
        uint64_t id = 0;
        bool operator==(const TimeoutCallback& o) const { return id == o.id; }
        bool operator<(const TimeoutCallback& o) const { return T != o.T ? T < o.T : id < o.id; }
        static TimeoutCallback None() { return {}; }
    };

    // `after` counts in real seconds at the time scale in force now (useTimescale false, what
    // the game uses) or in game seconds (useTimescale true). Any callable without parameters
    // fits; a result it returns is ignored. An empty callback or a delay that gives no finite
    // deadline is refused with a log line and None.
    static TimeoutCallback SetTimeout(std::function<void()> callback, float after,
                                      bool reoccuring = false, bool useTimescale = false);
    // Both do nothing for a handle that is not registered (None, a one-shot that already ran,
    // removed). A recurring timeout stays registered between its runs, also while its own
    // callback runs: removing it then means it does not re-arm.
    static void RemoveTimeout(const TimeoutCallback& handle);
    static void ExecuteInstant(const TimeoutCallback& handle);
    // Runs the due timeouts; the Utils component calls it once a frame.
    static void HandleTimeouts();
    // Registered timeouts, recurring ones between runs included.
    static size_t PendingTimeouts();

    // "1.23K", "15.3K", "Quite much": decimal point whatever the process locale.
    static std::string FormatAmount(double amount, int maxPlaces = 3, bool roundInt = false);
    static std::string FormatAmount(float amount, int maxPlaces = 3, bool roundInt = false) {
        return FormatAmount(static_cast<double>(amount), maxPlaces, roundInt);
    }
    // Counts (diamonds, levels) format the same way, without an ambiguous conversion.
    template <std::integral I>
    static std::string FormatAmount(I amount, int maxPlaces = 3, bool roundInt = false) {
        return FormatAmount(static_cast<double>(amount), maxPlaces, roundInt);
    }
    static constexpr std::array<const char*, 14> Suffix = {"",  "K", "M", "B", "T", "q", "Q",
                                                           "s", "S", "O", "N", "d", "U", "D"};

    // The local date-time, read from the clock at most once per frame.
    static DateTime DateTimeNowCached();
    static bool IsShuttingDown();
    static void SetShuttingDown(bool v);

    // Clears the timeouts, the shutdown flag and the date-time cache.
    static void ResetState();

    // A uniform point of the unit disc in the horizontal (x, z) plane.
    static Vector3 RandomInCircle();
    static float AspectRatio();
    static Vector3 Flatten(Vector3 v, float newY);
    // Steps the physics of the active scene by `dt` until `t` seconds are simulated, with
    // automatic stepping off meanwhile and on afterwards (fast-forwarding a location).
    static void SimulatePhysics(float t, float dt, bool removeVelocities);
    static void DestroyChildren(GameObject* object, bool immediate);

    // The list must not be empty: that is a caller's bug (asserted; at() throws in release
    // rather than reading past the end).
    template <class T>
    static T& RandomElement(std::vector<T>& list) {
        assert(!list.empty());
        return list.at(static_cast<size_t>(Random::Range(0, static_cast<int>(list.size()))));
    }
    template <class T>
    static const T& RandomElement(const std::vector<T>& list) {
        assert(!list.empty());
        return list.at(static_cast<size_t>(Random::Range(0, static_cast<int>(list.size()))));
    }
    template <class T, size_t N>
    static T& RandomElement(std::array<T, N>& items) {
        static_assert(N > 0, "no element to choose");
        return items[static_cast<size_t>(Random::Range(0, static_cast<int>(N)))];
    }
    template <class T, size_t N>
    static T& RandomElement(T (&items)[N]) {
        return items[static_cast<size_t>(Random::Range(0, static_cast<int>(N)))];
    }
    // With n = count, while n > 1: draw k in [0, n), decrease n, swap elements k and n.
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        for (size_t n = list.size(); n > 1;) {
            const size_t k = static_cast<size_t>(Random::Range(0, static_cast<int>(n)));
            --n;
            if (k != n) std::swap(list[k], list[n]);
        }
    }
    template <class T>
    static std::function<bool(const T&)> None() {
        return [](const T&) { return false; };
    }

    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;
};

}  // namespace km
