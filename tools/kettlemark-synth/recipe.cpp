/*
 * Reads a sound recipe from JSON into a Recipe of voices and notes, refusing whatever is
 * malformed, out of range or contradictory. LoadRecipe parses the file, ParseRecipe checks the top
 * level, and ReadVoice builds each voice through the smaller Read functions. Every JSON object is
 * wrapped in Fields, which carries its path, so the first problem ends the reading with a
 * RecipeError that points at the field. The recipe's seed, duration and loop flag must be read
 * before its voices, whose default seeds and timing checks depend on them. Sweep::At and
 * Recipe::Length then answer questions about the finished data.
 */
#include "recipe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kettlemark::synth {

namespace {

using nlohmann::json;

// This stays below 22050 Hz, half of the 44100 Hz output rate, above which a tone would fold back
// as a false lower one.
constexpr double kMaxFrequency = 20000.0;
// A recipe whose notes add up to more than this is a mistake (a repeat count meant for
// something else), not a sound; refuse it before it ties up the build.
constexpr double kMaxRenderedSeconds = 3600.0;

// Builds a JSON Pointer, where '~' and '/' inside a key must be escaped: key "a/b~c" under "/x"
// gives "/x/a~1b~0c". Going character by character keeps the '~' of a new escape from being
// escaped again.
std::string JoinPath(const std::string& path, std::string_view key) {
    std::string escaped;
    for (char c : key) {
        if (c == '~') {
            escaped += "~0";
        } else if (c == '/') {
            escaped += "~1";
        } else {
            escaped += c;
        }
    }
    return path + "/" + escaped;
}

std::string JoinPath(const std::string& path, std::size_t index) {
    return path + "/" + std::to_string(index);
}

// Long values are cut to 57 characters plus "...", 60 in all, so a wrong list does not flood the
// error message.
std::string Show(const json& value) {
    std::string text = value.dump();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Stream formatting drops trailing zeros, so messages say "4" and "0.5" where std::to_string would
// give "4.000000" and "0.500000".
std::string FormatNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Being [[noreturn]], Fail and Bad can end a function such as ReadWave without a return value
// after them.
[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
    throw RecipeError(path, problem);
}

[[noreturn]] void Bad(const std::string& path, const json& value, const std::string& expected) {
    Fail(path, "expected " + expected + ", got " + Show(value));
}

// An interval that includes hi and, unless loOpen is set, lo. The same object checks a value and
// words the error, so the two cannot drift apart.
struct Range {
    double lo;
    double hi;
    bool loOpen = false;  // lo itself is not allowed
    const char* unit = "";

    bool Contains(double v) const { return (loOpen ? v > lo : v >= lo) && v <= hi; }
    // kHertz reads "a number above 0 up to 20000 Hz", and kGain, which has no unit, "a number from
    // 0 to 4".
    std::string Describe() const {
        std::string text = "a number ";
        text += loOpen ? "above " : "from ";
        text += FormatNumber(lo);
        text += loOpen ? " up to " : " to ";
        text += FormatNumber(hi);
        if (*unit) {
            text += " ";
            text += unit;
        }
        return text;
    }
};

// kSeconds allows 0, for start times and delays. kLength does not, which leaves a duration of 0
// free to mean "not given" throughout this code.
constexpr Range kSeconds{0.0, kMaxSeconds, false, "seconds"};
constexpr Range kLength{0.0, kMaxSeconds, true, "seconds"};
constexpr Range kGain{0.0, 4.0};
constexpr Range kUnit{0.0, 1.0};
// Zero is excluded so that a pitch of 0 can mean "none given", and so that an exponential sweep
// never divides by zero.
constexpr Range kHertz{0.0, kMaxFrequency, true, "Hz"};
constexpr Range kCutoff{10.0, kMaxFrequency, false, "Hz"};

double ReadNumber(const json& value, const std::string& path, const Range& range) {
    if (!value.is_number() || !range.Contains(value.get<double>())) {
        Bad(path, value, range.Describe());
    }
    return value.get<double>();
}

// Whole numbers are checked as doubles, so 3.0 passes and 3.5 does not. Limits must stay within
// 2^53, up to which a double holds every whole number exactly.
long long ReadInteger(const json& value, const std::string& path, long long lo, long long hi) {
    const std::string expected =
        "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!value.is_number()) Bad(path, value, expected);
    const double v = value.get<double>();
    // The range must be checked before the cast below, because casting a double that does not fit
    // a long long is undefined.
    if (v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
        Bad(path, value, expected);
    }
    return static_cast<long long>(v);
}

// Reads one JSON object, refusing fields it does not know so that a misspelt "atack" is an
// error instead of a silently ignored default.
class Fields {
public:
    // `path` has been moved from by the time the body runs, so the body uses path_. The list of
    // known names is needed only here and is not kept.
    Fields(const json& value, std::string path, std::initializer_list<std::string_view> known)
        : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) Bad(path_, value_, "an object");
        for (const auto& [key, item] : value_.items()) {
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                std::string list;
                for (std::string_view k : known) {
                    if (!list.empty()) list += ", ";
                    list += k;
                }
                Fail(At(key), "unknown field (known fields: " + list + ")");
            }
        }
    }

    const std::string& path() const { return path_; }
    std::string At(std::string_view key) const { return JoinPath(path_, key); }
    // A field set to null counts as present, so it fails the type check instead of quietly taking
    // the default.
    bool Has(const char* key) const { return value_.contains(key); }
    // at() throws for an absent key, so callers check Has first or have already ruled out the
    // default.
    const json& operator[](const char* key) const { return value_.at(key); }

    // The fallback is returned without a range check. Callers rely on this to get a 0 that the
    // range itself refuses, as with "duration" and the bitcrush "rate".
    double Number(const char* key, double fallback, const Range& range) const {
        if (!Has(key)) return fallback;
        return ReadNumber(value_.at(key), At(key), range);
    }
    // A missing field has no value to point at, so the error names the object that lacks it.
    double RequiredNumber(const char* key, const Range& range) const {
        if (!Has(key)) Fail(path_, "missing field \"" + std::string(key) + "\"");
        return ReadNumber(value_.at(key), At(key), range);
    }
    long long Integer(const char* key, long long fallback, long long lo, long long hi) const {
        if (!Has(key)) return fallback;
        return ReadInteger(value_.at(key), At(key), lo, hi);
    }
    bool Bool(const char* key, bool fallback) const {
        if (!Has(key)) return fallback;
        const json& v = value_.at(key);
        if (!v.is_boolean()) Bad(At(key), v, "true or false");
        return v.get<bool>();
    }
    std::string String(const char* key, const std::string& fallback) const {
        if (!Has(key)) return fallback;
        const json& v = value_.at(key);
        if (!v.is_string()) Bad(At(key), v, "a string");
        return v.get<std::string>();
    }

private:
    // Only a reference: the JSON document must outlive this object.
    const json& value_;
    std::string path_;
};

// Without "curve" the sweep is exponential. The Bad at the end is reached only when the field
// exists, since the default matches the first test.
Curve ReadCurve(const Fields& f) {
    const std::string name = f.String("curve", "exp");
    if (name == "exp" || name == "exponential") return Curve::kExponential;
    if (name == "linear") return Curve::kLinear;
    Bad(f.At("curve"), f["curve"], "\"exp\" or \"linear\"");
}

// A frequency is Hz or a note name.
double ReadFrequency(const json& value, const std::string& path, const Range& range) {
    // An unknown name and a note out of range share one error, which is why the catch is empty.
    // "C-1", about 8.2 Hz, is accepted as a pitch but refused as a filter cutoff, which starts at
    // 10 Hz.
    if (value.is_string()) {
        try {
            const double hz = NoteFrequency(value.get<std::string>());
            if (range.Contains(hz)) return hz;
        } catch (const std::invalid_argument&) {
        }
        Bad(path, value,
            "a note name such as \"A4\", \"C#5\" or \"Eb3\" within range, or " + range.Describe());
    }
    if (!value.is_number()) {
        Bad(path, value, range.Describe() + " or a note name such as \"A4\"");
    }
    return ReadNumber(value, path, range);
}

// Serves pitches and filter cutoffs alike. A bare number or note name becomes a constant sweep
// with equal ends; only an object can make the value move.
Sweep ReadSweep(const json& value, const std::string& path, const Range& range) {
    Sweep sweep;
    if (!value.is_object()) {
        sweep.start = sweep.end = ReadFrequency(value, path, range);
        return sweep;
    }
    Fields f(value, path, {"start", "end", "curve", "time"});
    if (!f.Has("start")) Fail(path, "missing field \"start\"");
    sweep.start = ReadFrequency(f["start"], f.At("start"), range);
    sweep.end = f.Has("end") ? ReadFrequency(f["end"], f.At("end"), range) : sweep.start;
    sweep.curve = ReadCurve(f);
    // A time of 0 stands for the whole note; Sweep::At replaces it with the note's duration.
    sweep.time = f.Number("time", 0.0, kSeconds);
    return sweep;
}

Wave ReadWave(const Fields& f) {
    if (!f.Has("wave")) Fail(f.path(), "missing field \"wave\"");
    const json& v = f["wave"];
    const std::string name = v.is_string() ? v.get<std::string>() : std::string();
    if (name == "sine") return Wave::kSine;
    if (name == "square") return Wave::kSquare;
    if (name == "triangle") return Wave::kTriangle;
    if (name == "saw") return Wave::kSaw;
    if (name == "noise") return Wave::kNoise;
    Bad(f.At("wave"), v, "one of \"sine\", \"square\", \"triangle\", \"saw\", \"noise\"");
}

// The fallbacks are the values a new Envelope already holds, so the defaults are kept in one
// place, the type itself. Sustain is a level from 0 to 1; the other three are times.
Envelope ReadEnvelope(const json& value, const std::string& path) {
    Fields f(value, path, {"attack", "decay", "sustain", "release"});
    Envelope env;
    constexpr Range kEnvelopeTime{0.0, 10.0, false, "seconds"};
    env.attack = f.Number("attack", env.attack, kEnvelopeTime);
    env.decay = f.Number("decay", env.decay, kEnvelopeTime);
    env.sustain = f.Number("sustain", env.sustain, kUnit);
    env.release = f.Number("release", env.release, kEnvelopeTime);
    return env;
}

Filter ReadFilter(const json& value, const std::string& path) {
    Fields f(value, path, {"type", "cutoff"});
    Filter filter;
    const std::string type = f.String("type", "");
    if (type == "lowpass") {
        filter.type = FilterType::kLowPass;
    } else if (type == "highpass") {
        filter.type = FilterType::kHighPass;
    } else if (!f.Has("type")) {
        Fail(path, "missing field \"type\"");
    } else {
        Bad(f.At("type"), f["type"], "\"lowpass\" or \"highpass\"");
    }
    if (!f.Has("cutoff")) Fail(path, "missing field \"cutoff\"");
    filter.cutoff = ReadSweep(f["cutoff"], f.At("cutoff"), kCutoff);
    return filter;
}

// A note's pitch: at most one of "note", "freq", "midi"; 0 when none is given.
double ReadPitch(const Fields& f) {
    // Each Has adds 0 or 1, so a sum above 1 means two pitches compete.
    int given = f.Has("note") + f.Has("freq") + f.Has("midi");
    if (given > 1) Fail(f.path(), "give only one of \"note\", \"freq\" and \"midi\"");
    if (f.Has("note")) {
        if (!f["note"].is_string()) Bad(f.At("note"), f["note"], "a note name such as \"A4\"");
        return ReadFrequency(f["note"], f.At("note"), kHertz);
    }
    if (f.Has("freq")) return ReadFrequency(f["freq"], f.At("freq"), kHertz);
    if (f.Has("midi")) {
        // The fallback 69 is never used, because Has was checked just above.
        const long long midi = f.Integer("midi", 69, 0, 127);
        // Equal temperament around note 69 at 440 Hz: twelve steps double the frequency, so 81
        // gives 880 Hz and 60 about 261.6 Hz.
        return 440.0 * std::pow(2.0, (static_cast<double>(midi) - 69.0) / 12.0);
    }
    return 0.0;
}

std::vector<Note> ReadNotes(const json& value, const std::string& path) {
    if (!value.is_array() || value.empty()) Bad(path, value, "a non-empty list of notes");
    std::vector<Note> notes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        Fields f(value[i], JoinPath(path, i), {"time", "duration", "gain", "note", "freq", "midi"});
        Note note;
        note.time = f.Number("time", 0.0, kSeconds);
        // Stays 0 when absent; ReadVoice then fills in the voice's duration or reports it missing.
        note.duration = f.Number("duration", 0.0, kLength);
        note.gain = f.Number("gain", 1.0, kGain);
        note.freq = ReadPitch(f);
        notes.push_back(note);
    }
    return notes;
}

// A step sequence: whitespace-separated tokens, one per step. A note name or a chord of
// names joined by '+' starts notes, "X" and "x" strike the voice at its own pitch (full and
// half gain), "-" holds what is sounding for another step, "." rests and "|" marks a bar
// for the reader only.
std::vector<Note> ReadPattern(const json& value, const std::string& path) {
    // Notes wait in `sounding` until a later token ends them, since only then is their length
    // known. With step 0.25 and gate 0.8, "C4 - . x" gives C4 at 0 s lasting 0.4 s and a half-gain
    // strike at 0.75 s lasting 0.2 s. The pass takes 1 s, so a second one starts at 1 s.
    Fields f(value, path, {"step", "steps", "gate", "repeat"});
    const double step = f.RequiredNumber("step", Range{0.0, 10.0, true, "seconds"});
    const double gate = f.Number("gate", 1.0, Range{0.0, 1.0, true});
    const long long repeat = f.Integer("repeat", 1, 1, 1024);
    if (!f.Has("steps")) Fail(path, "missing field \"steps\"");
    const std::string stepsPath = f.At("steps");
    if (!f["steps"].is_string()) Bad(stepsPath, f["steps"], "a string of steps");
    const std::string text = f["steps"].get<std::string>();

    struct Pending {
        Note note;
        int length;
    };
    std::vector<Note> once;  // one pass through the steps
    std::vector<Pending> sounding;
    auto finish = [&] {
        for (Pending& p : sounding) {
            // The gate shortens the held length as a whole: two steps of 0.25 s at gate 0.5 sound
            // for 0.25 s without a gap between them.
            p.note.duration = p.length * step * gate;
            once.push_back(p.note);
        }
        sounding.clear();
    };

    std::istringstream tokens(text);
    std::string token;
    int index = 0;
    while (tokens >> token) {
        // A bar mark leaves `index` alone, so it takes no time and is not counted in the step
        // numbers of error messages.
        if (token == "|") continue;
        const std::string where = "step " + std::to_string(index + 1) + " \"" + token + "\"";
        if (token == "-") {
            // After a rest, or at the very start, `sounding` is empty and there is no note to
            // lengthen.
            if (sounding.empty()) Fail(stepsPath, where + " holds nothing: no note sounds there");
            for (Pending& p : sounding) ++p.length;
        } else if (token == ".") {
            finish();
        } else if (token == "X" || token == "x") {
            finish();
            Note note;
            note.time = index * step;
            note.gain = token == "X" ? 1.0 : 0.5;
            // No pitch is set here; ReadVoice checks that a strike without one has a voice pitch
            // or noise to play.
            sounding.push_back({note, 1});
        } else {
            finish();
            std::size_t begin = 0;
            // With <=, a trailing '+' still yields one last, empty name, so "C4+" is refused by
            // NoteFrequency rather than read as "C4". For "C4+E4" the names start at 0 and 3, then
            // begin becomes 6 and the loop ends.
            while (begin <= token.size()) {
                const std::size_t end = std::min(token.find('+', begin), token.size());
                const std::string name = token.substr(begin, end - begin);
                Note note;
                note.time = index * step;
                try {
                    note.freq = NoteFrequency(name);
                } catch (const std::invalid_argument&) {
                    Fail(stepsPath, where +
                                        " is not a note, a chord (\"C4+E4+G4\"), \"X\", \"x\", "
                                        "\"-\", \".\" or \"|\"");
                }
                if (!kHertz.Contains(note.freq)) Fail(stepsPath, where + " is out of range");
                sounding.push_back({note, 1});
                begin = end + 1;
            }
        }
        ++index;
    }
    // The last notes have no following token to end them, so they are flushed here.
    finish();
    // An empty text or one of bar marks alone has no steps; one made of rests has steps but no
    // notes and gets the next message.
    if (index == 0) Fail(stepsPath, "the pattern has no steps");
    if (once.empty()) Fail(stepsPath, "the pattern only rests");

    std::vector<Note> notes;
    // Counted in steps, not up to the last note's end, so rests at the end of the pattern keep
    // their time before the next pass.
    const double passLength = index * step;
    for (long long r = 0; r < repeat; ++r) {
        // Each note is copied, so `once` keeps its times relative to the start of a pass.
        for (Note note : once) {
            note.time += static_cast<double>(r) * passLength;
            notes.push_back(note);
        }
    }
    return notes;
}

Repeat ReadRepeat(const json& value, const std::string& path) {
    Fields f(value, path, {"count", "interval", "gain", "semitones"});
    Repeat repeat;
    // The count includes the first strike: 3 at an interval of 0.2 s starts at 0, 0.2 and 0.4 s.
    repeat.count = static_cast<int>(f.Integer("count", 1, 1, 256));
    repeat.interval = f.RequiredNumber("interval", Range{0.0, 10.0, true, "seconds"});
    repeat.gain = f.Number("gain", 1.0, kGain);
    repeat.semitones = f.Number("semitones", 0.0, Range{-48.0, 48.0, false, "semitones"});
    return repeat;
}

// Scrambles seed and voice index into one well-spread number, so neighbouring voices get unrelated
// default seeds while the same recipe gets the same ones every time. Unsigned arithmetic wraps, so
// the large products are well defined.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What a voice needs to know of the recipe around it.
struct RecipeContext {
    std::uint64_t seed;
    double duration;  // 0 = until the last note ends
    bool loop;
};

// Collects a voice's settings, then its notes from "notes", from "pattern" or, with neither, as a
// single note. The timing checks come last because they combine the start, the note times and the
// repeats.
Voice ReadVoice(const json& value, const std::string& path, const RecipeContext& recipe,
                std::size_t index) {
    Fields f(
        value, path,
        {"name", "comment", "wave", "duty", "freq", "vibrato", "envelope", "filter", "distortion",
         "bitcrush", "start", "duration", "gain", "notes", "pattern", "repeat", "seed"});
    Voice voice;
    voice.name = f.String("name", "voice " + std::to_string(index));
    // The text is dropped; the call only makes a comment that is not a string an error.
    f.String("comment", "");
    voice.wave = ReadWave(f);
    voice.duty = f.Number("duty", 0.5, Range{0.01, 0.99});
    if (f.Has("duty") && voice.wave != Wave::kSquare) {
        Fail(f.At("duty"), "only a square wave has a duty cycle");
    }
    if (f.Has("freq")) {
        voice.hasFreq = true;
        voice.freq = ReadSweep(f["freq"], f.At("freq"), kHertz);
    }
    if (f.Has("vibrato")) {
        Fields v(f["vibrato"], f.At("vibrato"), {"rate", "depth", "delay"});
        voice.vibrato.rate = v.RequiredNumber("rate", Range{0.0, 50.0, false, "Hz"});
        voice.vibrato.depth = v.RequiredNumber("depth", Range{0.0, 12.0, false, "semitones"});
        voice.vibrato.delay = v.Number("delay", 0.0, kSeconds);
    }
    if (f.Has("envelope")) voice.envelope = ReadEnvelope(f["envelope"], f.At("envelope"));
    if (f.Has("filter")) {
        const json& filters = f["filter"];
        // A single filter object is short for a list of one, and list order is kept.
        if (filters.is_array()) {
            for (std::size_t i = 0; i < filters.size(); ++i) {
                voice.filters.push_back(ReadFilter(filters[i], JoinPath(f.At("filter"), i)));
            }
        } else if (filters.is_object()) {
            voice.filters.push_back(ReadFilter(filters, f.At("filter")));
        } else {
            Bad(f.At("filter"), filters, "a filter object or a list of them");
        }
    }
    voice.distortion = f.Number("distortion", 0.0, kUnit);
    if (f.Has("bitcrush")) {
        Fields b(f["bitcrush"], f.At("bitcrush"), {"bits", "rate"});
        voice.bitcrush.bits = static_cast<int>(b.Integer("bits", 16, 1, 16));
        // Without "rate" this is 0, which the range would refuse if written out, so 0 marks it as
        // not given.
        voice.bitcrush.rate = b.Number("rate", 0.0, Range{100.0, kSampleRate, false, "Hz"});
    }
    voice.start = f.Number("start", 0.0, kSeconds);
    voice.gain = f.Number("gain", 1.0, kGain);
    const double duration = f.Number("duration", 0.0, kLength);
    if (f.Has("repeat")) voice.repeat = ReadRepeat(f["repeat"], f.At("repeat"));
    // The shift leaves 52 bits, which fit a long long without turning negative and lie below the
    // 2^53 limit for written seeds.
    voice.seed = static_cast<std::uint64_t>(
        f.Integer("seed", static_cast<long long>(Mix(recipe.seed, index) >> 12), 0, 1ll << 53));

    if (f.Has("notes") && f.Has("pattern")) {
        Fail(path, "give either \"notes\" or \"pattern\", not both");
    }
    if (f.Has("notes")) {
        voice.notes = ReadNotes(f["notes"], f.At("notes"));
        for (std::size_t i = 0; i < voice.notes.size(); ++i) {
            Note& note = voice.notes[i];
            // A note's own duration wins over the voice's. If it is still 0 afterwards, neither
            // was given.
            if (note.duration == 0.0) note.duration = duration;
            if (note.duration == 0.0) {
                Fail(JoinPath(f.At("notes"), i),
                     "missing field \"duration\" (or give the voice a \"duration\")");
            }
            // Only noise can sound without a pitch; other waves need one from the note or the
            // voice.
            if (note.freq == 0.0 && !voice.hasFreq && voice.wave != Wave::kNoise) {
                Fail(JoinPath(f.At("notes"), i),
                     "needs a pitch (\"note\", \"freq\" or \"midi\") because the voice has no "
                     "\"freq\"");
            }
        }
    } else if (f.Has("pattern")) {
        if (f.Has("duration")) {
            Fail(f.At("duration"), "a pattern's steps set its note lengths; remove \"duration\"");
        }
        voice.notes = ReadPattern(f["pattern"], f.At("pattern"));
        // A voice with its own "freq", or noise, can play any strike, so pitches are checked only
        // when both are lacking.
        if (!voice.hasFreq && voice.wave != Wave::kNoise) {
            for (const Note& note : voice.notes) {
                if (note.freq == 0.0) {
                    Fail(JoinPath(f.At("pattern"), "steps"),
                         "\"X\" and \"x\" play the voice's own pitch, but the voice has no "
                         "\"freq\"");
                }
            }
        }
    } else {
        if (duration == 0.0) Fail(path, "missing field \"duration\"");
        if (!voice.hasFreq && voice.wave != Wave::kNoise) {
            Fail(path, "missing field \"freq\" (only noise can do without one)");
        }
        // Without "notes" or "pattern", the voice is one note that lasts for its duration.
        Note note;
        note.duration = duration;
        voice.notes.push_back(note);
    }

    // Where a note comes from, so a timing problem points at the field that set it.
    auto notePath = [&](std::size_t n) {
        if (f.Has("notes")) return JoinPath(f.At("notes"), n);
        if (f.Has("pattern")) return f.At("pattern");
        return f.Has("start") ? f.At("start") : path;
    };
    // A loop's time is circular, so there a late note (an echo, say) comes round to the start
    // instead; a one-shot would simply never play it.
    const double recipeDuration = recipe.duration;
    for (std::size_t n = 0; n < voice.notes.size(); ++n) {
        const Note& note = voice.notes[n];
        const double onset = voice.start + note.time;
        // The count includes the first strike, hence the minus one: an onset at 0.75 s with 4
        // strikes 0.5 s apart has its last at 2.25 s.
        const double lastOnset = onset + (voice.repeat.count - 1) * voice.repeat.interval;
        if (!recipe.loop && recipeDuration > 0.0 && onset >= recipeDuration) {
            Fail(notePath(n), "starts at " + FormatNumber(onset) + " s, after the sound ends at " +
                                  FormatNumber(recipeDuration) + " s");
        }
        // The first onset has passed by now, so only the repetitions can be too late and the error
        // points at "repeat". An onset exactly at the end counts as late, since nothing of it
        // would be heard.
        if (!recipe.loop && recipeDuration > 0.0 && lastOnset >= recipeDuration) {
            Fail(f.At("repeat"), "the last repetition starts at " + FormatNumber(lastOnset) +
                                     " s, after the sound ends at " + FormatNumber(recipeDuration) +
                                     " s");
        }
        // This applies only when the recipe gives no duration and its length follows from its
        // notes; a given duration cuts them instead.
        if (recipeDuration == 0.0 && lastOnset + note.duration > kMaxSeconds) {
            Fail(notePath(n), "runs past the longest sound the tool makes (" +
                                  FormatNumber(kMaxSeconds) +
                                  " s); give the recipe a "
                                  "\"duration\" to cut it");
        }
    }
    return voice;
}

}  // namespace

// The base class is initialized before the members, so the message is built from both strings
// before they are moved away. An empty path means the problem concerns the document as a whole.
RecipeError::RecipeError(std::string path, std::string problem)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem),
      path_(std::move(path)),
      problem_(std::move(problem)) {}

// Gives the value at `t` seconds into the note, holding `end` once the span is over. Halfway from
// 100 to 400, the exponential curve gives 200, an equal ratio on both sides, and the linear one
// 250. The ratio needs a start other than zero, which the ranges used by ReadSweep ensure.
double Sweep::At(double t, double noteDuration) const {
    if (start == end) return start;
    const double span = time > 0.0 ? time : noteDuration;
    const double x = span > 0.0 ? std::clamp(t / span, 0.0, 1.0) : 1.0;
    if (curve == Curve::kLinear) return start + (end - start) * x;
    return start * std::pow(end / start, x);
}

// A given duration wins, even over notes that run longer. Otherwise the sound lasts until the
// latest end of any note's last repetition, capped at kMaxSeconds.
double Recipe::Length() const {
    if (duration > 0.0) return duration;
    double length = 0.0;
    for (const Voice& voice : voices) {
        for (const Note& note : voice.notes) {
            const double last = voice.start + note.time +
                                (voice.repeat.count - 1) * voice.repeat.interval + note.duration;
            length = std::max(length, last);
        }
    }
    return std::min(length, kMaxSeconds);
}

// Reads a capital letter, an optional '#' or 'b', and an octave. "A4" gives (4 + 1) * 12 + 9 = 69
// and so 440 Hz; "Cb4" gives 60 - 1 = 59, the same pitch as "B3".
double NoteFrequency(const std::string& name) {
    // Semitones above C, because octave numbers change at C, although the index starts at A.
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        throw std::invalid_argument("not a note name: " + name);
    }
    int semitone = kSemitone[name[0] - 'A'];
    std::size_t pos = 1;
    if (name[pos] == '#') {
        ++semitone;
        ++pos;
    } else if (name[pos] == 'b') {
        --semitone;
        ++pos;
    }
    const std::string octaveText = name.substr(pos);
    // At most two characters, with '-' only in front, so "-1" passes and "1-" or "-10" does not.
    // After this check std::stoi can neither fail nor overflow.
    if (octaveText.empty() || octaveText.size() > 2 ||
        !std::all_of(octaveText.begin(), octaveText.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) ||
        octaveText.find('-', 1) != std::string::npos || octaveText == "-") {
        throw std::invalid_argument("not a note name: " + name);
    }
    const int octave = std::stoi(octaveText);
    const int midi = (octave + 1) * 12 + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Recipe ParseRecipe(const nlohmann::json& doc, const std::string& name) {
    Fields f(doc, "",
             {"comment", "duration", "gain", "normalize", "fade_out", "loop", "seed", "voices"});
    Recipe recipe;
    recipe.name = name;
    f.String("comment", "");
    recipe.duration = f.Number("duration", 0.0, kLength);
    recipe.gain = f.Number("gain", recipe.gain, Range{0.0, 1.0, true});
    recipe.normalize = f.Bool("normalize", true);
    recipe.loop = f.Bool("loop", false);
    recipe.fadeOut = f.Number("fade_out", recipe.fadeOut, Range{0.0, 1.0, false, "seconds"});
    recipe.seed = static_cast<std::uint64_t>(f.Integer("seed", 1, 0, 1ll << 53));
    // The loop's tail wraps round to its start, so its length cannot be left to follow from the
    // notes.
    if (recipe.loop && recipe.duration == 0.0) {
        Fail("/loop", "a loop needs the recipe's \"duration\" (its exact length)");
    }
    // The test is for the field itself, because fadeOut holds a default value even when the recipe
    // does not mention it.
    if (recipe.loop && f.Has("fade_out")) {
        Fail("/fade_out", "a loop wraps its tail onto its start and has no fade-out");
    }

    if (!f.Has("voices")) Fail("", "missing field \"voices\"");
    const json& voices = f["voices"];
    if (!voices.is_array() || voices.empty()) Bad("/voices", voices, "a non-empty list of voices");
    if (voices.size() > 256) Bad("/voices", voices, "at most 256 voices");
    for (std::size_t i = 0; i < voices.size(); ++i) {
        // The braces fill RecipeContext by position, so their order must follow its fields.
        recipe.voices.push_back(ReadVoice(voices[i], JoinPath("/voices", i),
                                          {recipe.seed, recipe.duration, recipe.loop}, i));
    }

    // This measures rendering work, not the length of the sound: overlapping notes and repeats
    // each count in full. 40 voices of 10 one-second notes, each struck 10 times, make 4000 s and
    // are refused.
    double rendered = 0.0;
    for (const Voice& voice : recipe.voices) {
        for (const Note& note : voice.notes) rendered += note.duration * voice.repeat.count;
    }
    if (rendered > kMaxRenderedSeconds) {
        Fail("/voices", "its notes add up to " + FormatNumber(rendered) +
                            " s of sound, more than the " + FormatNumber(kMaxRenderedSeconds) +
                            " s the tool will render for one recipe");
    }
    return recipe;
}

// The sound's name is the file name without its extension, so "jump.json" makes "jump". Errors
// raised here carry no file name; the caller has to add it.
Recipe LoadRecipe(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("", "cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    json doc;
    try {
        doc = json::parse(text.str());
    } catch (const json::parse_error& e) {
        // nlohmann prefixes "[json.exception.parse_error.101] "; the rest names line and column.
        std::string message = e.what();
        if (const auto close = message.find("] "); close != std::string::npos) {
            message = message.substr(close + 2);
        }
        Fail("", "not valid JSON: " + message);
    }
    return ParseRecipe(doc, file.stem().string());
}

}  // namespace kettlemark::synth
