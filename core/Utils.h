#pragma once
// The game's small toolbox: timeouts on the game clock, amount formatting, the shutdown flag,
// a cached "now", and list, random and scene helpers. One Utils component runs the timeouts.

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

    // The handle of one timeout; equality and ordering look at T only.
    struct TimeoutCallback {
        float T = -1;
        bool isReoccuring = false;
        float reoccurTime = 0;
        bool operator==(const TimeoutCallback& o) const { return T == o.T; }
        bool operator<(const TimeoutCallback& o) const { return T < o.T; }
        static TimeoutCallback None() { return {}; }
    };

    static TimeoutCallback SetTimeout(std::function<void()> callback, float after, bool reoccuring = false,
                                      bool useTimescale = false);
    static void RemoveTimeout(const TimeoutCallback& handle);
    static void ExecuteInstant(const TimeoutCallback& handle);
    static void HandleTimeouts();
    static size_t PendingTimeouts();

    static std::string FormatAmount(double amount, int maxPlaces = 3, bool roundInt = false);
    static std::string FormatAmount(float amount, int maxPlaces = 3, bool roundInt = false) {
        return FormatAmount(static_cast<double>(amount), maxPlaces, roundInt);
    }
    static DateTime DateTimeNowCached();
    static bool IsShuttingDown();
    static void SetShuttingDown(bool v);

    static Vector3 RandomInCircle();
    static float AspectRatio();
    static Vector3 Flatten(Vector3 v, float newY);
    static void SimulatePhysics(float t, float dt, bool removeVelocities);
    static void DestroyChildren(GameObject* object, bool immediate);

    template <class T>
    static T& RandomElement(std::vector<T>& list) {
        return list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))];
    }
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        int n = static_cast<int>(list.size());
        while (n > 1) {
            int k = Random::Range(0, n);
            --n;
            std::swap(list[static_cast<size_t>(k)], list[static_cast<size_t>(n)]);
        }
    }
    template <class T>
    static std::function<bool(const T&)> None() {
        return [](const T&) { return false; };
    }

    void Update() override;
    void OnApplicationQuit() override;
};

}  // namespace km
