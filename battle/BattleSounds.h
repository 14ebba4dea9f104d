#pragma once
// Where the battle asks for its named sound effects (hits, deaths, arrows). The sound manager
// (presentation/AudioManager) installs itself as the sink while it exists and maps the names
// to clips; without one nothing plays. Tests install a recording sink to check which sounds a
// fight asked for.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class BattleSounds {
public:
    using Sink = std::function<void(std::string_view name)>;
    // Returns the previous sink.
    static Sink SetSink(Sink sink);
    static void Play(std::string_view name);
    // Picks one of `names` uniformly at random (nothing for an empty list).
    static void PlayRandom(const std::vector<std::string>& names);
};

}  // namespace km
