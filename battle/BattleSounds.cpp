/*
 * Passes sound names to one replaceable callback shared by the whole program, and drops them
 * silently while none is set.
 */
#include "battle/BattleSounds.h"

#include "engine/Random.h"

namespace km {

namespace {
BattleSounds::Sink& CurrentSink() {
    static BattleSounds::Sink sink;
    return sink;
}
}  // namespace

BattleSounds::Sink BattleSounds::SetSink(Sink sink) {
    // Moving from a std::function leaves its content unspecified, so the new sink is assigned
    // straight afterwards.
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void BattleSounds::Play(std::string_view name) {
    if (auto& sink = CurrentSink()) sink(name);
}

void BattleSounds::PlayRandom(const std::vector<std::string>& names) {
    if (names.empty()) return;
    Play(names[static_cast<size_t>(Random::Range(0, static_cast<int>(names.size())))]);
}

}  // namespace km
