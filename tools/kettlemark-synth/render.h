// Turns a recipe into samples, and samples into a WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "recipe.h"

namespace kettlemark::synth {

// Mono samples at kSampleRate, peak within [-1, 1]. Deterministic: the same recipe always
// gives the same samples. Throws RecipeError when the recipe renders only silence, since
// normalising that would blow up whatever rounding noise is left.
std::vector<float> Render(const Recipe& recipe);

struct Stats {
    double seconds = 0.0;
    double peak = 0.0;  // largest absolute sample, full scale = 1
    double rms = 0.0;
    // Largest step between neighbouring samples across the end-to-start join, for loops.
    double seam = 0.0;
};
Stats Measure(const std::vector<float>& samples);

// 16-bit signed PCM, rounding to nearest; values beyond full scale are held at it.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples);

// A canonical 44-byte-header RIFF/WAVE file: PCM, mono, 16 bits.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples,
                                    int sampleRate = kSampleRate);

// Writes `bytes` to `file` unless it already holds exactly them, so the build does not touch
// (and everything downstream does not redo) sounds whose recipe edit changed nothing audible.
// Writes through a temporary file and a rename, so an interrupted build never leaves half a
// WAV behind. Returns whether the file was written; throws std::filesystem::filesystem_error
// or std::runtime_error when it cannot be.
bool WriteIfChanged(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace kettlemark::synth
