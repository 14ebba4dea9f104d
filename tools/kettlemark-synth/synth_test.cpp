/*
 * Tests the synthesizer at two levels: recipe text parsed and rendered straight to samples, and
 * the command line run on files in a scratch folder. The sample tests need no stored audio; they
 * measure properties such as crossings in a time window, RMS, jitter and peak, with tolerances
 * narrow enough to tell the wanted result from a wrong one. RenderText takes a JSON string through
 * ParseRecipe and Render, and SamplesFor turns seconds into indexes for the measuring helpers. The
 * file tests share the SynthFiles fixture, whose Run keeps the last call's output and error text
 * for the checks that follow it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "recipe.h"
#include "render.h"

namespace kettlemark::synth {
namespace {

namespace fs = std::filesystem;

Recipe Parse(const std::string& text) {
    return ParseRecipe(nlohmann::json::parse(text));
}

std::vector<float> RenderText(const std::string& text) {
    return Render(Parse(text));
}

// Rounds instead of truncating, so a product that lands a hair under a whole number does not lose
// a sample.
std::size_t SamplesFor(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

// Rising zero crossings between two times: one per period for every waveform we make.
int RisingCrossings(const std::vector<float>& s, double from, double to) {
    int count = 0;
    // Starts at 1 at the earliest because each step looks back one sample. The end is not clamped,
    // so `to` must lie within the sound.
    for (std::size_t i = std::max<std::size_t>(1, SamplesFor(from)); i < SamplesFor(to); ++i) {
        // Strict on one side only, so a sample of exactly zero counts once: -0.1, 0, 0.1 is a
        // single crossing.
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) ++count;
    }
    return count;
}

// Clamps only the end of the window to the sound; an empty window gives 0 rather than dividing by
// zero.
double Rms(const std::vector<float>& s, double from, double to) {
    double sum = 0.0;
    const std::size_t a = SamplesFor(from), b = std::min(s.size(), SamplesFor(to));
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

// How much of a signal's movement is sample-to-sample jitter: high for bright sounds.
double Brightness(const std::vector<float>& s) {
    double diff = 0.0, level = 0.0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        diff += std::abs(s[i] - s[i - 1]);
        level += std::abs(s[i]);
    }
    // Dividing by the level cancels the gain, so sounds normalised by different amounts compare
    // fairly. The input must not be all zeros.
    return diff / level;
}

double Peak(const std::vector<float>& s) {
    double peak = 0.0;
    for (float x : s) peak = std::max(peak, static_cast<double>(std::abs(x)));
    return peak;
}

// Gives each file test its own scratch folder, removed again afterwards.
class SynthFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and clock ticks keep parallel runs, and folders left by a crashed one,
        // from sharing files.
        dir_ = fs::temp_directory_path() /
               ("kettlemark-synth-" + std::string(info->name()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "recipes");
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path WriteRecipe(const std::string& name, const std::string& text) {
        const fs::path file = dir_ / "recipes" / (name + ".json");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned. Writing the same name again replaces the recipe, which the rewrite
        // test relies on.
        std::ofstream(file) << text;
        return file;
    }

    int Run(const std::vector<std::string>& args) {
        // Emptied before each call, so a message found afterwards can only come from the latest
        // run.
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }

    static std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
        // Binary mode prevents newline translation, which would change the byte count on Windows.
        // A file that cannot be opened reads as an empty vector.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// The voice stops at 0.2 s inside a 0.25 s sound, so the length shows whether the explicit
// duration or the last voice's end was used.
constexpr const char* kBeep =
    R"({"duration": 0.25, "voices": [{"wave": "square", "freq": 660, "duration": 0.2}]})";

// The bytes 44 AC 00 00 (hex) give 44100. The top byte is widened to unsigned first, since
// shifting a promoted int by 24 could run into its sign bit. There is no bounds check, so callers
// check the size beforehand.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

TEST_F(SynthFiles, WritesAPlayableWavOfTheRecipesLength) {
    const fs::path recipe = WriteRecipe("beep", kBeep);
    // The fixture creates only "recipes", so the command has to make the "out" folder itself.
    const fs::path wav = dir_ / "out" / "beep.wav";
    ASSERT_EQ(Run({recipe.string(), wav.string()}), 0) << err_.str();

    const std::vector<std::uint8_t> b = ReadBytes(wav);
    // With two bytes per sample, 0.25 s is 11025 samples and 22050 data bytes, so the file is
    // 22094 bytes long and its RIFF size field, which leaves out the first 8 bytes, reads 22086.
    const std::uint32_t dataBytes = 2 * SamplesFor(0.25);
    ASSERT_EQ(b.size(), 44 + dataBytes);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(Le32(b, 4), 36 + dataBytes);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1);  // PCM
    EXPECT_EQ(Le16(b, 22), 1);  // mono
    EXPECT_EQ(Le32(b, 24), 44100u);
    EXPECT_EQ(Le32(b, 28), 44100u * 2);
    EXPECT_EQ(Le16(b, 32), 2);
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(Tag(b, 36), "data");
    EXPECT_EQ(Le32(b, 40), dataBytes);

    // The samples are the renderer's, little-endian, and the square is audible and centred.
    const std::vector<std::int16_t> pcm = ToPcm16(Render(LoadRecipe(recipe)));
    // A stride of 997 checks 12 of the 11025 samples, at differing points of the wave's period.
    // The cast back to signed restores negative values.
    for (std::size_t i = 0; i < pcm.size(); i += 997) {
        ASSERT_EQ(static_cast<std::int16_t>(Le16(b, 44 + 2 * i)), pcm[i]) << "sample " << i;
    }
}

// Compares exact sample counts. In the repeat case the last note starts at 0.2 + 2 * 0.05 = 0.3 s
// and ends at 0.4 s. In the pattern case the bar sign is no step, which leaves six: 6 * 0.125 * 2
// = 1.5 s.
TEST(SynthLength, FollowsTheDurationOrTheLastNote) {
    struct Case {
        const char* recipe;
        double seconds;
    };
    const Case cases[] = {
        {kBeep, 0.25},
        // Without a duration the sound lasts until its last voice ends.
        {R"({"voices": [{"wave": "sine", "freq": 440, "duration": 0.1},
                        {"wave": "noise", "start": 0.1, "duration": 0.2}]})",
         0.3},
        // ... counting every repetition of every note.
        {R"({"voices": [{"wave": "sine", "freq": 440, "duration": 0.1,
                         "notes": [{"time": 0}, {"time": 0.2}],
                         "repeat": {"count": 3, "interval": 0.05}}]})",
         0.4},
        // A pattern's length is its steps times the step, times its repeats.
        {R"({"voices": [{"wave": "triangle",
                         "pattern": {"step": 0.125, "steps": "C4 - E4 | . G4 -", "repeat": 2}}]})",
         1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderText(c.recipe).size(), SamplesFor(c.seconds)) << c.recipe;
    }
}

// Every waveform sounds at the pitch asked for, centred on zero, and a sweep moves between
// its ends.
TEST(SynthPitch, OscillatorsAndSweepsHitTheirFrequencies) {
    // Each entry is spliced in right after the "wave" key, so it carries its own quotes and can
    // bring a further field such as the duty.
    for (const char* wave :
         {R"("sine")", R"("square")", R"("square", "duty": 0.2)", R"("triangle")", R"("saw")"}) {
        const auto s = RenderText(std::string(R"({"voices": [{"wave": )") + wave +
                                  R"(, "freq": 441, "duration": 1.0}]})");
        // At 441 Hz a period is exactly 100 samples. The tolerance covers the period that begins
        // at sample 0, which has no earlier sample to cross from.
        EXPECT_NEAR(RisingCrossings(s, 0.0, 1.0), 441, 2) << wave;
        double sum = 0.0;
        for (float x : s) sum += x;
        // This matters most for the 0.2 duty: a plain square between -1 and 1 would average 0.2 -
        // 0.8 = -0.6, so the renderer has to take that offset out.
        EXPECT_NEAR(sum / static_cast<double>(s.size()), 0.0, 0.01) << wave;
    }
    const auto named = RenderText(R"({"voices": [{"wave": "sine", "freq": "A5", "duration": 1}]})");
    EXPECT_NEAR(RisingCrossings(named, 0.0, 1.0), 880, 2);

    for (const char* curve : {"exp", "linear"}) {
        const auto s = RenderText(std::string(R"({"voices": [{"wave": "sine", "duration": 1.0,
                           "freq": {"start": 200, "end": 1000, "curve": ")") +
                                  curve + R"("}}]})");
        // The first tenth of a second holds about 22 crossings for the exponential sweep and 24
        // for the linear one, the last tenth about 92 and 96, so one expected value serves both
        // curves.
        EXPECT_NEAR(RisingCrossings(s, 0.0, 0.1), 20, 6) << curve;
        EXPECT_NEAR(RisingCrossings(s, 0.9, 1.0), 97, 6) << curve;
        // Halfway an exponential sweep is at the geometric mean, a linear one at the average.
        const int middle = RisingCrossings(s, 0.45, 0.55);
        // The geometric mean of 200 and 1000 is about 447 Hz, or 45 crossings in a tenth of a
        // second; the average is 600 Hz, or 60. A tolerance of 5 keeps the two apart.
        EXPECT_NEAR(middle, std::string(curve) == "exp" ? 45 : 60, 5) << curve;
    }

    // A note carries the voice's sweep to its own pitch: an octave up doubles both ends.
    const auto bent = RenderText(R"({"voices": [{"wave": "sine", "duration": 1.0,
        "freq": {"start": 200, "end": 400}, "notes": [{"freq": 400}]}]})");
    // The note's 400 is set against the sweep's start of 200, a ratio of 2, so the sweep runs from
    // 400 to 800 Hz.
    EXPECT_NEAR(RisingCrossings(bent, 0.0, 0.1), 40, 6);
    EXPECT_NEAR(RisingCrossings(bent, 0.9, 1.0), 79, 6);
}

TEST(SynthTiming, NotesRestsAndLoopsLandWhereTheRecipeSays) {
    // A note starts on its time, and a pattern's rests are silent.
    const auto pattern = RenderText(R"({"voices": [{"wave": "sine", "freq": 440,
        "envelope": {"attack": 0, "release": 0.01},
        "pattern": {"step": 0.1, "steps": "X . . x"}}]})");
    // The window stops at 0.09 s to leave out the 0.01 s release at the end of the step.
    EXPECT_GT(Rms(pattern, 0.0, 0.09), 0.3);
    EXPECT_LT(Rms(pattern, 0.1, 0.3), 1e-6);
    // "x" is half as loud as "X".
    EXPECT_NEAR(Rms(pattern, 0.3, 0.39) / Rms(pattern, 0.0, 0.09), 0.5, 0.02);

    const auto late = RenderText(R"({"voices": [{"wave": "saw", "freq": 300, "duration": 0.2,
        "notes": [{"time": 0}, {"time": 0.5, "gain": 0.5}]}]})");
    EXPECT_LT(Rms(late, 0.2, 0.5), 1e-6);
    EXPECT_GT(Rms(late, 0.5, 0.7), 0.1);

    // A loop folds a note that overruns its end back onto its start, so it plays seamlessly;
    // the same recipe as a one-shot cuts the tail and fades to nothing.
    const std::string overrun = R"("duration": 1.0, "voices": [{"wave": "sine", "freq": 220,
        "start": 0.8, "duration": 0.4, "envelope": {"attack": 0.01, "release": 0.05}}])";
    const auto loop = RenderText("{\"loop\": true, " + overrun + "}");
    const auto once = RenderText("{" + overrun + "}");
    ASSERT_EQ(loop.size(), SamplesFor(1.0));
    ASSERT_EQ(once.size(), SamplesFor(1.0));
    // The note runs from 0.8 to 1.2 s, so its last 0.2 s land at the start of the loop. The
    // one-shot has nothing there.
    EXPECT_GT(Rms(loop, 0.0, 0.1), 0.3);
    EXPECT_LT(Rms(once, 0.0, 0.1), 1e-6);
    // A 220 Hz sine with a peak of 0.9 moves by at most about 0.028 between samples, so a join
    // below 0.05 is no larger than ordinary movement plus some slack.
    EXPECT_LT(std::abs(loop.back() - loop.front()), 0.05);
    EXPECT_EQ(once.back(), 0.0f);

    // In a loop even a note that starts past the end comes round: an echo of the last beat.
    const auto echo = RenderText(R"({"loop": true, "duration": 1.0, "voices": [
        {"wave": "sine", "freq": 220, "duration": 0.2, "notes": [{"time": 0.5}, {"time": 1.3}]}]})");
    // 1.3 s wraps to 0.3 s in a one-second loop, so the echo fills 0.3 to 0.5 s. In a one-shot a
    // note past the end is an error, as the error table below checks.
    EXPECT_GT(Rms(echo, 0.3, 0.5), 0.3);
    EXPECT_LT(Rms(echo, 0.0, 0.3), 1e-6);
}

TEST(SynthFilters, LowPassDarkensAndHighPassBrightens) {
    // The voice object is left open so that each case can append a filter. The shared seed makes
    // the filter the only difference between the renders.
    const std::string noise = R"({"seed": 3, "voices": [{"wave": "noise", "duration": 0.5)";
    const double plain = Brightness(RenderText(noise + "}]}"));
    const double low =
        Brightness(RenderText(noise + R"(, "filter": {"type": "lowpass", "cutoff": 500}}]})"));
    const double high =
        Brightness(RenderText(noise + R"(, "filter": {"type": "highpass", "cutoff": 8000}}]})"));
    EXPECT_LT(low, plain * 0.5);
    EXPECT_GT(high, plain * 1.1);

    // A cutoff sweep opens the filter as the note goes on.
    const auto opening = RenderText(
        noise + R"(, "filter": {"type": "lowpass", "cutoff": {"start": 200, "end": 12000}}}]})");
    const std::vector<float> early(opening.begin(), opening.begin() + SamplesFor(0.1));
    const std::vector<float> lateHalf(opening.end() - SamplesFor(0.1), opening.end());
    // The sweep is judged by the first and last 0.1 s, each measured on its own.
    EXPECT_LT(Brightness(early) * 3, Brightness(lateHalf));
}

TEST_F(SynthFiles, RendersTheSameBytesEveryTimeAndOnlyRewritesWhatChanged) {
    // Noise, filter, bitcrush, distortion and vibrato together, so state carried over from one
    // render to the next would show up as a difference.
    const std::string busy = R"({"seed": 7, "voices": [
        {"wave": "noise", "duration": 0.3, "filter": {"type": "highpass", "cutoff": 2000}},
        {"wave": "noise", "freq": 3000, "duration": 0.3, "bitcrush": {"bits": 4, "rate": 8000}},
        {"wave": "saw", "freq": 110, "duration": 0.3, "distortion": 0.6,
         "vibrato": {"rate": 6, "depth": 0.5}}]})";
    EXPECT_EQ(RenderText(busy), RenderText(busy));
    std::string reseeded = busy;
    // The 9 is the length of the text being replaced. Should the recipe's spelling change, find
    // returns npos and replace throws instead of testing the same seed twice.
    reseeded.replace(reseeded.find("\"seed\": 7"), 9, "\"seed\": 8");
    EXPECT_NE(RenderText(busy), RenderText(reseeded));

    WriteRecipe("busy", busy);
    WriteRecipe("beep", kBeep);
    const fs::path out = dir_ / "sounds";
    const std::string recipes = (dir_ / "recipes").string();
    ASSERT_EQ(Run({"--all", recipes, out.string()}), 0) << err_.str();
    EXPECT_NE(out_.str().find("2 sounds"), std::string::npos) << out_.str();
    const auto busyBytes = ReadBytes(out / "busy.wav");
    // A missing file also reads as empty, so without this check the later comparison could pass on
    // two absent files.
    ASSERT_FALSE(busyBytes.empty());

    // Age the outputs; a rerun that changes nothing must leave them as they are.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(out / "busy.wav", old);
    fs::last_write_time(out / "beep.wav", old);
    ASSERT_EQ(Run({"--all", recipes, out.string()}), 0) << err_.str();
    EXPECT_NE(out_.str().find("0 rewritten"), std::string::npos) << out_.str();
    EXPECT_EQ(fs::last_write_time(out / "busy.wav"), old);
    EXPECT_EQ(ReadBytes(out / "busy.wav"), busyBytes);

    // Replaces one recipe of the two: beep shrinks from 0.25 s to 0.1 s, 4410 samples or 8864
    // bytes, while busy must keep its aged timestamp.
    WriteRecipe("beep", R"({"voices": [{"wave": "sine", "freq": 880, "duration": 0.1}]})");
    ASSERT_EQ(Run({"--all", recipes, out.string()}), 0) << err_.str();
    EXPECT_NE(out_.str().find("1 rewritten"), std::string::npos) << out_.str();
    EXPECT_EQ(fs::last_write_time(out / "busy.wav"), old);
    EXPECT_NE(fs::last_write_time(out / "beep.wav"), old);
    EXPECT_EQ(ReadBytes(out / "beep.wav").size(), 44 + 2 * SamplesFor(0.1));
}

TEST(SynthLevels, PeakIsTheMasterGainAndNeverPastFullScale) {
    // Eight in-phase sines at four times full scale each.
    std::string stack;
    // In phase, the stack adds up to 8 * 4 = 32 times full scale, so clipping would flatten nearly
    // the whole wave.
    for (int i = 0; i < 8; ++i) {
        stack += std::string(i ? "," : "") +
                 R"({"wave": "sine", "freq": 300, "duration": 0.2, "gain": 4})";
    }
    struct Case {
        std::string master;
        double peak;
    };
    const Case cases[] = {
        {R"("gain": 0.5)", 0.5},
        {R"("gain": 1.0)", 1.0},
        {"", 0.9},  // the default leaves headroom
        // Unnormalised, a mix past full scale is scaled down to it, not clipped.
        {R"("normalize": false, "gain": 1.0)", 1.0},
    };
    for (const Case& c : cases) {
        const std::string text =
            "{" + c.master + (c.master.empty() ? "" : ",") + R"("voices": [)" + stack + "]}";
        const auto s = RenderText(text);
        EXPECT_NEAR(Peak(s), c.peak, 1e-6) << c.master;
        const auto nearTop = std::count_if(s.begin(), s.end(),
                                           [&](float x) { return std::abs(x) > c.peak * 0.999; });
        // A clean sine spends about 3% of its time within 0.1% of its peak, so a limit of 5% lets
        // it pass and catches a flattened top.
        EXPECT_LT(nearTop, static_cast<long>(s.size() / 20)) << "flattened: " << c.master;
    }

    // Unnormalised and quiet, the gain is applied as it is: nothing is boosted.
    const auto quiet = RenderText(R"({"normalize": false, "gain": 0.5,
        "voices": [{"wave": "square", "freq": 200, "duration": 0.2, "gain": 0.2}]})");
    // The voice's gain times the master's: 0.2 * 0.5 = 0.1.
    EXPECT_NEAR(Peak(quiet), 0.1, 0.01);

    const auto pcm = ToPcm16({1.0f, -1.0f, 1.5f, -2.0f, 0.5f});
    // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 * 32767 = 16383.5
    // rounds up to 16384.
    EXPECT_EQ(pcm, (std::vector<std::int16_t>{32767, -32767, 32767, -32767, 16384}));

    // A gain of 0 leaves only silence, which has no peak to scale up to the master gain.
    EXPECT_THROW(RenderText(R"({"voices": [{"wave": "sine", "freq": 300, "duration": 0.2,
                                            "gain": 0}]})"),
                 RecipeError);
}

// Paths count voices, notes and filters from 0, while a pattern's steps are counted from 1: "Q4"
// in "C4 - Q4" is step 3. A missing field is reported at the object that lacks it, with the field
// named in the message.
TEST(SynthRecipeErrors, NameTheFieldAndTheValue) {
    struct Case {
        const char* recipe;
        const char* path;
        const char* says;
    };
    const Case cases[] = {
        {R"({"voices": [{"wave": "sinus", "freq": 440, "duration": 0.1}]})", "/voices/0/wave",
         "\"sinus\""},
        {R"({"voices": [{"wave": "sine", "freq": 440, "duration": 0.1,
                         "envelope": {"attack": "fast"}}]})",
         "/voices/0/envelope/attack", "\"fast\""},
        {R"({"voices": [{"wave": "sine", "freq": 440, "duration": 0.1,
                         "envelope": {"atack": 0.1}}]})",
         "/voices/0/envelope/atack", "unknown field"},
        {R"({"voices": [{"wave": "noise", "duration": 0.1},
                        {"wave": "sine", "freq": -5, "duration": 0.1}]})",
         "/voices/1/freq", "-5"},
        {R"({"voices": [{"wave": "sine", "freq": {"start": "H4", "end": 300}, "duration": 0.1}]})",
         "/voices/0/freq/start", "\"H4\""},
        {R"({"voices": [{"wave": "sine", "duration": 0.1}]})", "/voices/0", "\"freq\""},
        {R"({"voices": [{"wave": "sine", "freq": 440,
                         "notes": [{"time": 0, "duration": 0.1}, {"time": 0.2}]}]})",
         "/voices/0/notes/1", "\"duration\""},
        {R"({"voices": [{"wave": "sine", "pattern": {"step": 0.1, "steps": "C4 - Q4"}}]})",
         "/voices/0/pattern/steps", "step 3 \"Q4\""},
        {R"({"voices": [{"wave": "sine", "pattern": {"step": 0.1, "steps": "C4 . X"}}]})",
         "/voices/0/pattern/steps", "\"freq\""},
        {R"({"voices": [{"wave": "noise", "duration": 0.1,
                         "filter": [{"type": "lowpass", "cutoff": 900},
                                    {"type": "bandpass", "cutoff": 900}]}]})",
         "/voices/0/filter/1/type", "\"bandpass\""},
        {R"({"duration": 0.5, "voices": [{"wave": "sine", "freq": 440, "duration": 0.1,
                         "notes": [{"time": 0}, {"time": 0.6}]}]})",
         "/voices/0/notes/1", "after the sound ends"},
        {R"({"loop": true, "voices": [{"wave": "noise", "duration": 0.1}]})", "/loop",
         "\"duration\""},
        {R"({"gain": 1.5, "voices": [{"wave": "noise", "duration": 0.1}]})", "/gain", "1.5"},
        {R"({"voices": []})", "/voices", "[]"},
        {R"({"voices": [{"wave": "noise", "duration": 0.1,
                         "bitcrush": {"bits": 4.5}}]})",
         "/voices/0/bitcrush/bits", "4.5"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.recipe);
            // Does not stop the loop, so one run reports every recipe that was wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.recipe;
        } catch (const RecipeError& e) {
            EXPECT_EQ(e.path(), c.path) << e.what();
            EXPECT_NE(e.problem().find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(SynthFiles, ABadRecipeFailsWithItsFileFieldAndValueAndSparesTheRest) {
    const fs::path bad = WriteRecipe("broken", R"({"voices": [{"wave": "sine", "freq": 440,
        "duration": 0.1, "envelope": {"sustain": 2}}]})");
    WriteRecipe("beep", kBeep);
    const fs::path garbled = WriteRecipe("garbled", "{\"voices\": [\n  {\"wave\": }\n]}");

    // Exit status 1 means a recipe failed; 2, checked at the end, means the arguments were
    // unusable.
    EXPECT_EQ(Run({bad.string(), (dir_ / "broken.wav").string()}), 1);
    EXPECT_NE(err_.str().find(bad.string() + ": /voices/0/envelope/sustain:"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("got 2"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(dir_ / "broken.wav"));

    const fs::path out = dir_ / "sounds";
    // The folder holds one good and two bad recipes. The run has to go on past the failures, write
    // beep and still exit with 1.
    EXPECT_EQ(Run({"--all", (dir_ / "recipes").string(), out.string()}), 1);
    EXPECT_NE(err_.str().find(bad.string() + ": /voices/0/envelope/sustain"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find(garbled.string() + ": not valid JSON"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("line 2"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("2 of 3 recipes failed"), std::string::npos) << err_.str();
    EXPECT_TRUE(fs::exists(out / "beep.wav"));
    EXPECT_FALSE(fs::exists(out / "broken.wav"));

    EXPECT_EQ(Run({(dir_ / "missing.json").string(), (dir_ / "missing.wav").string()}), 1);
    EXPECT_NE(err_.str().find("missing.json: cannot read"), std::string::npos) << err_.str();
    EXPECT_EQ(Run({"--all"}), 2);
    EXPECT_NE(err_.str().find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace kettlemark::synth
