// A sound recipe: layered voices that the renderer turns into samples. The JSON format is
// described in RECIPES.md beside this file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kettlemark::synth {

inline constexpr int kSampleRate = 44100;
// Long enough for a music loop, short enough that a typo ("duration": 6000) cannot make the
// build allocate gigabytes.
inline constexpr double kMaxSeconds = 120.0;

// A recipe that cannot be used. `path` is a JSON pointer into the document ("" for the whole
// document or the file itself), so the message leads straight to the bad field.
class RecipeError : public std::runtime_error {
public:
    RecipeError(std::string path, std::string problem);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

enum class Wave { kSine, kSquare, kTriangle, kSaw, kNoise };
enum class Curve { kLinear, kExponential };
enum class FilterType { kLowPass, kHighPass };

// A value that moves from `start` to `end` over `time` seconds (0 = over the whole note) and
// then holds. A constant is a sweep with start == end.
struct Sweep {
    double start = 0.0;
    double end = 0.0;
    Curve curve = Curve::kExponential;
    double time = 0.0;

    double At(double t, double noteDuration) const;
};

struct Vibrato {
    double rate = 0.0;   // Hz
    double depth = 0.0;  // semitones either side
    double delay = 0.0;  // seconds into the note before it starts
};

struct Envelope {
    double attack = 0.005;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.02;
};

struct Filter {
    FilterType type = FilterType::kLowPass;
    Sweep cutoff;
};

struct Bitcrush {
    int bits = 16;      // 16 = untouched
    double rate = 0.0;  // sample-and-hold rate in Hz; 0 = untouched
};

// One sounding of a voice. Times are relative to the voice's start.
struct Note {
    double time = 0.0;
    double duration = 0.0;
    double gain = 1.0;
    double freq = 0.0;  // 0 = the voice's own frequency
};

struct Repeat {
    int count = 1;
    double interval = 0.0;
    double gain = 1.0;       // multiplied in once per repetition
    double semitones = 0.0;  // added once per repetition
};

struct Voice {
    std::string name;
    Wave wave = Wave::kSine;
    double duty = 0.5;
    bool hasFreq = false;  // noise without a frequency is white; with one it is stepped
    Sweep freq;
    Vibrato vibrato;
    Envelope envelope;
    std::vector<Filter> filters;
    double distortion = 0.0;
    Bitcrush bitcrush;
    double start = 0.0;
    double gain = 1.0;
    std::vector<Note> notes;  // always at least one after parsing
    Repeat repeat;
    std::uint64_t seed = 0;
};

struct Recipe {
    std::string name;
    double duration = 0.0;  // 0 = until the last note ends
    double gain = 0.9;      // peak level after normalising, as a fraction of full scale
    bool normalize = true;
    double fadeOut = 0.01;
    bool loop = false;
    std::uint64_t seed = 1;
    std::vector<Voice> voices;

    // Length the renderer produces, in seconds.
    double Length() const;
};

// Validates and converts a parsed document. Throws RecipeError naming the bad field.
Recipe ParseRecipe(const nlohmann::json& doc, const std::string& name = "sound");

// Reads and parses a file; syntax errors are reported as RecipeError with an empty path and
// the line and column in the problem text.
Recipe LoadRecipe(const std::filesystem::path& file);

// Frequency of a note name such as "A4", "C#5" or "Eb3"; throws std::invalid_argument.
double NoteFrequency(const std::string& name);

}  // namespace kettlemark::synth
