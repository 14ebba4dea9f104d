#pragma once
// Range draws on the engine generator, plus a double form with a full 53-bit spread for
// reward factors.

namespace km {

class RandomExtended {
public:
    // In [min, max). A private stream seeded from the engine generator's state gives the
    // digits; the engine generator moves on by one draw so the next call differs.
    static double Range(double min, double max);
    // The engine's own draws: float in [min, max], int in [min, max).
    static float Range(float min, float max);
    static int Range(int min, int max);
};

}  // namespace km
