// Frame statistics as the engine records them, and the rules that turn a window's state into
// pausing and drawing.

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Content.h"
#include "engine/Engine.h"
#include "engine/FrameStats.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessBackend.h"

namespace km {
namespace {

using namespace std::chrono_literals;

TEST(FrameStatsSummary, PercentilesAndRecentWindowFollowTheRecordedPeriods) {
    FrameStats stats;
    auto t = FrameStats::Clock::time_point{} + 1h;
    stats.BeginFrame(t);
    // Periods of 1..100 ms in shuffled order, each a quarter update and a quarter render.
    for (int i = 0; i < 100; ++i) {
        int ms = (i * 37) % 100 + 1;
        stats.AddPhase(FramePhase::Update, std::chrono::microseconds(ms * 250));
        stats.AddPhase(FramePhase::Render, std::chrono::microseconds(ms * 250));
        t += std::chrono::milliseconds(ms);
        stats.BeginFrame(t);
    }
    stats.AddStartupPhase("content", 0.25);
    stats.AddStartupPhase("scene", 0.5);

    nlohmann::json j = stats.Summary();
    EXPECT_EQ(j["frames"], 100);
    EXPECT_NEAR(j["frame_ms"]["median"].get<double>(), 50, 1e-3) << j.dump();
    EXPECT_NEAR(j["frame_ms"]["p95"].get<double>(), 95, 1e-3);
    EXPECT_NEAR(j["frame_ms"]["p99"].get<double>(), 99, 1e-3);
    EXPECT_NEAR(j["frame_ms"]["worst"].get<double>(), 100, 1e-3);
    EXPECT_NEAR(j["share"]["update"].get<double>(), 0.25, 1e-3);
    EXPECT_NEAR(j["share"]["fixed"].get<double>(), 0, 1e-9);
    ASSERT_EQ(j["startup"].size(), 2u);
    EXPECT_EQ(j["startup"][1]["phase"], "scene");
    EXPECT_NEAR(j["startup_seconds"].get<double>(), 0.75, 1e-9) << "unmarked: the phases' sum";
    EXPECT_GT(j["peak_memory_bytes"].get<uint64_t>(), 0u);
    // Phases that ran side by side: the start-up is the span from the start to the first frame.
    stats.MarkStart(t);
    stats.MarkFirstFrame(t + 600ms);
    j = stats.Summary();
    EXPECT_NEAR(j["startup_seconds"].get<double>(), 0.6, 1e-9);
    EXPECT_NEAR(j["startup_phase_seconds"].get<double>(), 0.75, 1e-9);

    // The last second: frames whose end lies within 1 s of the latest one.
    FrameStats::Window w = stats.Recent(1.0);
    EXPECT_GT(w.frames, 0);
    EXPECT_LT(w.frames, 100);
    EXPECT_NEAR(w.share[static_cast<size_t>(FramePhase::Render)], 0.25, 1e-3);
    EXPECT_LE(w.worstMs, 100);
    EXPECT_GT(w.fps, 1000.0 / 100);
    EXPECT_LT(w.fps, 1000.0 / 1);
}

// The bytes malloc has handed out and not had back, in the heap and in mapped blocks.
size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A day of headless play is about five million frames: the recorder must not keep each one.
TEST(FrameStatsSummary, AMillionFramesKeepTheMemoryFixedAndThePercentilesClose) {
    FrameStats stats;
    auto t = FrameStats::Clock::time_point{} + 1h;
    stats.BeginFrame(t);
    const size_t before = HeapInUse();
    constexpr int kFrames = 1'000'000;
    // Periods of 0.01..10 ms in steps of 0.01 ms, each a thousand times, half of it update.
    for (int i = 0; i < kFrames; ++i) {
        auto period = std::chrono::microseconds(10 * (i % 1000 + 1));
        stats.AddPhase(FramePhase::Update, period / 2);
        t += period;
        stats.BeginFrame(t);
    }
    const size_t after = HeapInUse();
    EXPECT_LT(after - std::min(after, before), size_t{1} << 20)
        << "bytes kept for " << kFrames << " frames: " << before << " before, " << after
        << " after";

    nlohmann::json j = stats.Summary();
    EXPECT_EQ(j["frames"], kFrames);
    for (auto [name, ms] : {std::pair{"median", 5.0}, {"p95", 9.5}, {"p99", 9.9}})
        EXPECT_NEAR(j["frame_ms"][name].get<double>(), ms, ms * 0.01) << name << ": " << j.dump();
    EXPECT_NEAR(j["frame_ms"]["worst"].get<double>(), 10, 1e-6);
    EXPECT_NEAR(j["frame_ms"]["mean"].get<double>(), 5.005, 1e-6);
    EXPECT_NEAR(j["share"]["update"].get<double>(), 0.5, 1e-6);
    // The read-out sees at most its ring of latest frames, the newest among them.
    FrameStats::Window w = stats.Recent(1e9);
    EXPECT_EQ(w.frames, static_cast<int>(FrameStats::kRecentFrames));
    EXPECT_NEAR(w.worstMs, 10, 1e-6);
}

TEST(FrameStatsSummary, AnEmptyRunIsStillAWholeDocument) {
    FrameStats stats;
    nlohmann::json j = stats.Summary();
    EXPECT_EQ(j["frames"], 0);
    EXPECT_EQ(j["frame_ms"]["median"], 0.0);
    EXPECT_TRUE(j["startup"].is_array());
    std::string error;
    EXPECT_FALSE(stats.WriteSummary("/nonexistent-folder/stats.json", error));
    EXPECT_NE(error.find("/nonexistent-folder/stats.json"), std::string::npos) << error;
}

// Spends a known time in Update, and notes what input it saw.
class SlowUpdate : public Component {
public:
    KM_COMPONENT(SlowUpdate)
    std::vector<bool> sawKey;
    void Update() override {
        std::this_thread::sleep_for(2ms);
        sawKey.push_back(Input::GetKeyDown(Key::Space));
    }
};
KM_REGISTER_COMPONENT(SlowUpdate);

// A window backend in miniature: a key arrives while the frame polls, as SDL's events do,
// and drawing takes a known time.
class PressingBackend final : public IBackend {
public:
    int pressOnPoll = -1;  // the poll (from 0) during which Space goes down
    void PollEvents(AppEvents&) override {
        if (polls_++ == pressOnPoll) Input::KeyEvent(Key::Space, true);
    }
    double FrameDelta() override { return 1.0 / 60.0; }
    void Render(Scene&) override { std::this_thread::sleep_for(3ms); }

private:
    int polls_ = 0;
};

TEST(EngineFrame, RecordsEveryFramesPhasesAndSeesPolledInputInTheSameFrame) {
    FrameStats::Get().Reset();
    auto backend = std::make_unique<PressingBackend>();
    backend->pressOnPoll = 2;
    Engine engine(std::move(backend));
    auto* slow = engine.scene().CreateObject("Slow")->AddComponent<SlowUpdate>();
    for (int i = 0; i < 6; ++i) engine.Frame();

    // A press polled in frame 2 is down in frame 2's Update and gone in frame 3's.
    EXPECT_EQ(slow->sawKey, (std::vector<bool>{false, false, true, false, false, false}));
    engine.Quit();
    Input::Reset();

    // The sixth frame's period ends with the next BeginFrame, which never came.
    nlohmann::json j = FrameStats::Get().Summary();
    EXPECT_EQ(j["frames"], 5);
    EXPECT_GE(j["phase_ms_per_frame"]["update"].get<double>(), 1.9) << j.dump();
    EXPECT_GE(j["phase_ms_per_frame"]["render"].get<double>(), 2.9) << j.dump();
    EXPECT_LT(j["phase_ms_per_frame"]["update"].get<double>(), j["frame_ms"]["mean"].get<double>());
    double shares = 0;
    for (const char* name : kFramePhaseNames) shares += j["share"][name].get<double>();
    EXPECT_LE(shares, 1.0 + 1e-6);
    FrameStats::Get().Reset();
}

// Counts what the game sees of the application's state.
class PauseProbe : public Component {
public:
    KM_COMPONENT(PauseProbe)
    int pauses = 0, resumes = 0, updates = 0;
    void Update() override { ++updates; }
    void OnApplicationPause(bool paused) override { ++(paused ? pauses : resumes); }
};
KM_REGISTER_COMPONENT(PauseProbe);

constexpr WindowState kFocused{true, false, false};
constexpr WindowState kUnfocused{false, false, false};
constexpr WindowState kMinimised{false, true, false};
constexpr WindowState kHidden{true, false, true};

struct WindowCase {
    std::string name;
    std::vector<WindowState> path;  // one second (60 frames) in each, the last one measured
    bool paused;
    int pauses, resumes;
    int drawnInLastSecond;  // at 60 frames a second of game time
};

class WindowRules : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowRules, PauseAndDrawRateFollowTheWindow) {
    const WindowCase& c = GetParam();
    auto owned = std::make_unique<HeadlessBackend>(1.0 / 60.0);
    HeadlessBackend* backend = owned.get();
    Engine engine(std::move(owned));
    auto* probe = engine.scene().CreateObject("Probe")->AddComponent<PauseProbe>();
    int drawnBefore = 0, updatesBefore = 0;
    for (const WindowState& state : c.path) {
        backend->SetWindow(state);
        drawnBefore = backend->drawnFrames();
        updatesBefore = probe->updates;
        for (int i = 0; i < 60; ++i) engine.Frame();
    }
    EXPECT_EQ(engine.paused(), c.paused);
    EXPECT_EQ(probe->pauses, c.pauses);
    EXPECT_EQ(probe->resumes, c.resumes);
    EXPECT_EQ(backend->drawnFrames() - drawnBefore, c.drawnInLastSecond);
    EXPECT_EQ(probe->updates - updatesBefore, 60) << "the game runs every frame in every state";
    engine.Quit();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowRules,
    ::testing::Values(
        WindowCase{"Focused", {kFocused}, false, 0, 0, 60},
        WindowCase{
            "UnfocusedKeepsRunningAtHalfTheDrawRate", {kFocused, kUnfocused}, false, 0, 0, 30},
        WindowCase{"MinimisedIsTheBackground", {kFocused, kMinimised}, true, 1, 0, 0},
        WindowCase{"HiddenIsTheBackground", {kFocused, kHidden}, true, 1, 0, 0},
        WindowCase{"RestoredComesBackOnce", {kFocused, kMinimised, kUnfocused}, false, 1, 1, 30},
        WindowCase{
            "RestoredAndFocusedDrawsEveryFrame", {kHidden, kUnfocused, kFocused}, false, 1, 1, 60}),
    [](const auto& info) { return info.param.name; });

TEST(WindowRules, UnfocusedDrawsOnceAThirtiethOfASecondHasPassed) {
    struct Row {
        WindowState window;
        double sinceDrawn;
        bool background, draw;
    };
    for (const Row& r : std::vector<Row>{{kFocused, 0, false, true},
                                         {kUnfocused, 1.0 / 60, false, false},
                                         {kUnfocused, 2.0 / 60, false, true},
                                         {kUnfocused, 1.0, false, true},
                                         {kMinimised, 1.0, true, false},
                                         {WindowState{true, true, false}, 1.0, true, false},
                                         {kHidden, 1.0, true, false}}) {
        WindowFrame f = DecideWindowFrame(r.window, r.sinceDrawn);
        EXPECT_EQ(f.background, r.background)
            << "focused " << r.window.focused << " minimised " << r.window.minimised << " hidden "
            << r.window.hidden << " since drawn " << r.sinceDrawn;
        EXPECT_EQ(f.draw, r.draw) << "focused " << r.window.focused << " minimised "
                                  << r.window.minimised << " hidden " << r.window.hidden
                                  << " since drawn " << r.sinceDrawn;
    }
}

}  // namespace
}  // namespace km
