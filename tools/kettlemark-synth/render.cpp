/*
 * Turns a parsed recipe into mono samples, and samples into the bytes of a WAV file. Render
 * expands each voice into note events, adds every event into one shared buffer of doubles, and
 * only then fades and scales the whole, so voices may overlap and pass full scale on the way. Each
 * event carries its own seed, and its oscillator, filter and crusher state lives only while it is
 * rendered, so events don't affect one another. The remaining functions work on finished samples:
 * they measure them, convert them to 16 bits, wrap them in a header and write the file.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kettlemark::synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Every note fades in and out over at least this long, so a zero attack or a note cut by the
// end of the sound is a crisp edge rather than a click.
constexpr double kDeclickSeconds = 0.001;
// Vibrato grows in over this long after its delay instead of wobbling in with a jolt.
constexpr double kVibratoFadeIn = 0.08;
// Below this peak a sound is silence plus rounding noise.
constexpr double kSilence = 1e-4;

// Our own generator so the same seed gives the same noise with every standard library.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double Next() {
        // The state just steps by an odd constant; the shifts and multiplies below scramble it, so
        // even neighbouring seeds give unrelated values.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits, as many as a double holds exactly, and maps them to -1 up to but
        // not including 1.
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state_;
};

// Undoes the scaling in Noise::Next to get a whole number below 2^53, so nearby values of b still
// give widely different seeds.
std::uint64_t MixSeed(std::uint64_t a, std::uint64_t b) {
    Noise n(a ^ (b * 0xD1B54A32D192ED03ull));
    return static_cast<std::uint64_t>((n.Next() + 1.0) * 4503599627370496.0);
}

// Softens the jump of a naive square or saw at its discontinuities, which otherwise folds
// back as a harsh hiss on the high notes.
double PolyBlep(double t, double dt) {
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Fractional part, in 0 to 1 for negative x too.
double Wrap(double x) {
    return x - std::floor(x);
}

// The release lies inside the note's duration, not after it. For a 0.1 s note with a 0.02 s
// release the gate falls at 0.08 s, and at 0.09 s the level is a quarter of what it was at the
// gate.
double EnvelopeAt(const Envelope& e, double t, double duration) {
    const double release = std::min(e.release, duration);
    const double gate = duration - release;
    // A zero attack or decay fails its comparison, so neither division can be by zero.
    auto held = [&e](double x) {
        if (x < e.attack) return x / e.attack;
        x -= e.attack;
        if (x < e.decay) {
            const double k = 1.0 - x / e.decay;
            return e.sustain + (1.0 - e.sustain) * k * k;
        }
        return e.sustain;
    };
    double level;
    if (t < gate) {
        level = held(t);
    } else if (release > 0.0) {
        const double k = 1.0 - (t - gate) / release;
        // Starts from the level reached at the gate, which may still be mid-attack or mid-decay,
        // so the release joins on without a step.
        level = held(gate) * k * k;
    } else {
        level = 0.0;
    }
    const double edge = std::min(t, duration - t) / kDeclickSeconds;
    return level * std::clamp(edge, 0.0, 1.0);
}

struct NoteEvent {
    double onset;
    double duration;
    double gain;
    bool pitched;
    Sweep freq;
    std::uint64_t seed;
};

// One event per note and repetition. With count 3, gain 0.5 and semitones 12, a note sounds at 1,
// 0.5 and 0.25 of its gain and at 1, 2 and 4 times its pitch.
std::vector<NoteEvent> Expand(const Voice& voice) {
    std::vector<NoteEvent> events;
    for (std::size_t n = 0; n < voice.notes.size(); ++n) {
        const Note& note = voice.notes[n];
        for (int k = 0; k < voice.repeat.count; ++k) {
            NoteEvent e;
            e.onset = voice.start + note.time + k * voice.repeat.interval;
            e.duration = note.duration;
            e.gain = voice.gain * note.gain * std::pow(voice.repeat.gain, k);
            e.pitched = voice.hasFreq || note.freq > 0.0;
            e.freq = voice.freq;
            if (note.freq > 0.0) {
                if (voice.hasFreq) {
                    // The voice's sweep, carried to the note's pitch.
                    const double scale = note.freq / voice.freq.start;
                    e.freq.start *= scale;
                    e.freq.end *= scale;
                } else {
                    e.freq = Sweep{note.freq, note.freq, Curve::kExponential, 0.0};
                }
            }
            const double shift = std::pow(2.0, k * voice.repeat.semitones / 12.0);
            e.freq.start *= shift;
            e.freq.end *= shift;
            // The note index sits above the low 16 bits, so note and repetition pairs stay
            // distinct while k is below 65536.
            e.seed = MixSeed(voice.seed,
                             (static_cast<std::uint64_t>(n) << 16) + static_cast<std::uint64_t>(k));
            events.push_back(e);
        }
    }
    return events;
}

void RenderNote(const Voice& voice, const NoteEvent& e, std::vector<double>& mix, bool loop) {
    const double rate = kSampleRate;
    const auto length = static_cast<std::size_t>(std::llround(e.duration * rate));
    const std::size_t total = mix.size();
    // Also guards the modulo below against a zero divisor.
    if (total == 0) return;
    const auto first = static_cast<std::size_t>(std::llround(e.onset * rate));

    Noise noise(e.seed);
    double phase = 0.0;
    // Stepped noise needs a value before its first phase wrap.
    double held = noise.Next();
    std::vector<double> filterState(voice.filters.size(), 0.0);
    // Starts full so the first sample is captured at once; otherwise the note would open with the
    // initial zero of `crushed`.
    double crushPhase = 1.0;
    double crushed = 0.0;
    // Steps on each side of zero: 8 bits gives 128.
    const double crushLevels = std::ldexp(1.0, voice.bitcrush.bits - 1);
    const double drive = 1.0 + 19.0 * voice.distortion;
    // Dividing by this keeps an input of 1 at 1 whatever the drive, which runs from 1 to 20 as
    // distortion goes from 0 to 1.
    const double driveNorm = std::tanh(drive);

    for (std::size_t i = 0; i < length; ++i) {
        std::size_t at = first + i;
        if (at >= total) {
            // In a loop the tail wraps round to the beginning, as often as needed, so it sounds
            // under the next pass. `t` keeps counting from the onset, so envelope and sweeps carry
            // on across the wrap.
            if (!loop) break;
            at %= total;
        }
        const double t = static_cast<double>(i) / rate;

        double freq = e.pitched ? e.freq.At(t, e.duration) : 0.0;
        if (voice.vibrato.depth > 0.0 && t >= voice.vibrato.delay) {
            // Counted from the end of the delay, so the sine starts at zero and the pitch leaves
            // its base smoothly.
            const double since = t - voice.vibrato.delay;
            const double depth = voice.vibrato.depth * std::min(1.0, since / kVibratoFadeIn);
            freq *= std::pow(2.0, depth * std::sin(kTwoPi * voice.vibrato.rate * since) / 12.0);
        }
        // Half a cycle per sample is the highest pitch the sample rate can carry. The limit also
        // keeps the phase below 1.5, so one subtraction is enough to wrap it.
        const double dt = std::clamp(freq / rate, 0.0, 0.5);

        double x = 0.0;
        switch (voice.wave) {
            case Wave::kSine:
                x = std::sin(kTwoPi * phase);
                break;
            case Wave::kTriangle:
                // Starts at zero and rises, like the sine, so a note begins without a step.
                x = 4.0 * std::abs(Wrap(phase + 0.75) - 0.5) - 1.0;
                break;
            case Wave::kSaw: {
                // The half-cycle shift puts the jump mid-cycle, so the wave starts at zero.
                const double p = Wrap(phase + 0.5);
                x = 2.0 * p - 1.0 - PolyBlep(p, dt);
                break;
            }
            case Wave::kSquare:
                x = phase < voice.duty ? 1.0 : -1.0;
                x += PolyBlep(phase, dt);
                // Shifted so the phase reads zero at the falling edge, where phase equals duty.
                x -= PolyBlep(Wrap(phase + 1.0 - voice.duty), dt);
                // Centred, so a narrow pulse carries no offset that would thump as the
                // envelope opens and closes.
                x -= 2.0 * voice.duty - 1.0;
                break;
            case Wave::kNoise:
                x = e.pitched ? held : noise.Next();
                break;
        }
        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
            // Pitched noise thus takes a new value once per cycle.
            if (voice.wave == Wave::kNoise) held = noise.Next();
        }

        // The envelope comes before the distortion, so quiet parts of a note are driven less hard.
        // The event's gain is applied last and changes loudness without changing the tone.
        x *= EnvelopeAt(voice.envelope, t, e.duration);
        if (voice.distortion > 0.0) x = std::tanh(drive * x) / driveNorm;
        if (voice.bitcrush.rate > 0.0) {
            crushPhase += voice.bitcrush.rate / rate;
            if (crushPhase >= 1.0) {
                crushPhase -= std::floor(crushPhase);
                crushed = x;
            }
            x = crushed;
        }
        if (voice.bitcrush.bits < 16) x = std::round(x * crushLevels) / crushLevels;
        for (std::size_t f = 0; f < voice.filters.size(); ++f) {
            const Filter& filter = voice.filters[f];
            const double cutoff = std::min(filter.cutoff.At(t, e.duration), rate * 0.45);
            // One-pole smoothing factor, recomputed per sample because the cutoff may sweep. The
            // state follows the low part of the signal; a high-pass outputs what is left over.
            const double a = 1.0 - std::exp(-kTwoPi * cutoff / rate);
            filterState[f] += a * (x - filterState[f]);
            x = filter.type == FilterType::kLowPass ? filterState[f] : x - filterState[f];
        }
        mix[at] += x * e.gain;
    }
}

}  // namespace

// Throws RecipeError when the mix is practically silent, which includes a recipe of zero length.
std::vector<float> Render(const Recipe& recipe) {
    const auto count = static_cast<std::size_t>(std::llround(recipe.Length() * kSampleRate));
    std::vector<double> mix(count, 0.0);
    for (const Voice& voice : recipe.voices) {
        for (const NoteEvent& e : Expand(voice)) RenderNote(voice, e, mix, recipe.loop);
    }

    // Loops skip the fade, since it would leave a dip at the seam.
    if (!recipe.loop && recipe.fadeOut > 0.0) {
        const auto fade =
            std::min(count, static_cast<std::size_t>(std::llround(recipe.fadeOut * kSampleRate)));
        for (std::size_t i = 0; i < fade; ++i) {
            // Counting from i + 1 brings the factor to exactly the end of the curve, zero, on the
            // last sample.
            const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
            mix[count - fade + i] *= 0.5 * (1.0 + std::cos(std::numbers::pi * x));
        }
    }

    // Measured after the fade, so a peak that the fade lowered doesn't hold the rest down.
    double peak = 0.0;
    for (double x : mix) peak = std::max(peak, std::abs(x));
    if (peak < kSilence) {
        throw RecipeError("", "renders only silence (check the voices' gains and envelopes)");
    }
    // Normalising sets the peak to the recipe's gain; without it the gain is applied as is,
    // but a mix that would pass full scale is still brought down to it rather than clipped.
    double scale = recipe.normalize ? recipe.gain / peak : recipe.gain;
    // Without normalising, a peak of 2 at gain 0.9 would reach 1.8, so the scale drops to 0.5.
    if (peak * scale > 1.0) scale = 1.0 / peak;

    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(std::clamp(mix[i] * scale, -1.0, 1.0));
    }
    return out;
}

// `seam` is the step from the last sample back to the first, which a loop makes at every pass.
// Empty input skips the division and the reads of front and back.
Stats Measure(const std::vector<float>& samples) {
    Stats stats;
    stats.seconds = static_cast<double>(samples.size()) / kSampleRate;
    double sum = 0.0;
    for (float s : samples) {
        stats.peak = std::max(stats.peak, static_cast<double>(std::abs(s)));
        sum += static_cast<double>(s) * s;
    }
    if (!samples.empty()) {
        stats.rms = std::sqrt(sum / static_cast<double>(samples.size()));
        stats.seam = std::abs(static_cast<double>(samples.front()) - samples.back());
    }
    return stats;
}

std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples) {
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        // Both signs use 32767, so the output is symmetric and -32768 does not occur.
        const double v = std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0;
        return static_cast<std::int16_t>(std::lround(v));
    });
    return pcm;
}

// Writes mono 16-bit PCM behind a 44-byte header. The shifts put the low byte first, as WAV
// requires, whatever the host's byte order.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int sampleRate) {
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    // Byte by byte: gcc's overflow analysis misreads a 4-byte range insert here.
    auto text = [&out](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s[i]));
    };
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 16;
    constexpr std::uint16_t kBlockAlign = kChannels * kBits / 8;
    text("RIFF");
    // Counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data
    // header, then the samples. One second at 44100 Hz gives 36 + 88200.
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(kChannels);
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * kBlockAlign);
    u16(kBlockAlign);
    u16(kBits);
    text("data");
    u32(dataBytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

// Returns false and leaves the file alone, timestamp included, when it already holds these bytes.
// The cheap size comparison comes first, so contents are read only when they could match.
bool WriteIfChanged(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == bytes.size() && !ec) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> existing((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
        // A file that could not be opened fails both tests and goes on to be rewritten.
        if (in.good() || in.eof()) {
            if (existing == bytes) return false;
        }
    }
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    // The temporary sits beside the target, so the rename stays within one directory and a failed
    // write leaves the old file intact.
    fs::path temp = file;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check after it also catches errors that show up only
        // then.
        out.close();
        if (!out) {
            // The error_code overload doesn't throw, so a failed removal can't hide the write
            // error.
            fs::remove(temp, ec);
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    fs::rename(temp, file);
    return true;
}

}  // namespace kettlemark::synth
