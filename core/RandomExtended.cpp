/*
 * Number draws tied to the engine generator: doubles come from a throwaway stream seeded with its
 * state, other types forward to it.
 */
#include "core/RandomExtended.h"

#include "engine/Random.h"

namespace km {

double RandomExtended::Range(double min, double max) {
    RandomStream stream(Random::StateHash());
    Random::Range(0, 10);
    return min + (max - min) * stream.NextDouble();
}

float RandomExtended::Range(float min, float max) { return Random::Range(min, max); }

int RandomExtended::Range(int min, int max) { return Random::Range(min, max); }

}  // namespace km
