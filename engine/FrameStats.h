#pragma once
// What a run's frames cost: every frame's period and the time its update, fixed steps (with
// physics), layout and render took, the start-up phases, and the peak memory. The engine
// records into it each frame (a handful of clock reads, so it is always on); the F3 read-out
// shows the last second and `--stats FILE` writes a summary of the whole run at exit.
// Its memory is fixed however long the run: a day of headless play is millions of frames, so
// the whole run is kept as totals and a histogram of periods, and only the latest frames are
// kept one by one, for the read-out.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace km {

enum class FramePhase : uint8_t { Update, Fixed, Layout, Render, Count };
constexpr const char* kFramePhaseNames[] = {"update", "fixed", "layout", "render"};

class FrameStats {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kPhases = static_cast<size_t>(FramePhase::Count);

    // The process's recorder (frames are one thread's business: the main thread's).
    static FrameStats& Get();

    // Called by the engine at the start of each frame: ends the previous frame's period.
    void BeginFrame(Clock::time_point now = Clock::now());
    void AddPhase(FramePhase phase, Clock::duration d) {
        current_[static_cast<size_t>(phase)] += d;
    }

    // A start-up phase ("content", "textures", "scene", "first present", ...), in the order
    // they happened; seconds.
    void AddStartupPhase(std::string name, double seconds);
    struct StartupPhase {
        std::string name;
        double seconds;
    };
    const std::vector<StartupPhase>& startupPhases() const { return startup_; }
    // The start (main()) and the first frame shown: when both are marked, the summary's
    // start-up time is the span between them, since some phases run side by side (the
    // content loads while the window opens); otherwise it is the sum of the phases.
    void MarkStart(Clock::time_point at = Clock::now()) { startMark_ = at; }
    void MarkFirstFrame(Clock::time_point at = Clock::now()) { firstFrameMark_ = at; }

    struct Window {
        int frames = 0;
        double fps = 0;
        double medianMs = 0;
        double worstMs = 0;
        std::array<double, kPhases> share{};  // of the window's total frame time
    };
    // The frames that ended in the last `seconds` before the latest one, at most the last
    // kRecentFrames of them.
    static constexpr size_t kRecentFrames = 4096;
    Window Recent(double seconds = 1.0) const;

    // frames, frame-time median / p95 / p99 / worst in ms, phase shares, peak memory, start-up.
    // The percentiles come from the histogram: the mean of the periods in the bucket the rank
    // falls in, so they are exact where that bucket holds one value and never off by more than
    // a bucket's width (under 1 % of the value) otherwise.
    nlohmann::json Summary() const;
    // Writes Summary() as JSON; false with a message when the file cannot be written.
    bool WriteSummary(const std::filesystem::path& file, std::string& error) const;

    void Reset();

private:
    struct Frame {
        double end;  // seconds since the recorder's origin
        float periodMs;
        std::array<float, kPhases> phaseMs;
    };
    // Periods in nanoseconds: 2^kSubBits buckets one nanosecond wide, then, for every power of
    // two above, half as many buckets, each a fixed share of it wide.
    static constexpr int kSubBits = 8;
    static constexpr int kMaxBits = 40;  // about 18 minutes; longer periods count as that
    static constexpr size_t kBuckets = (kMaxBits - kSubBits + 2) << (kSubBits - 1);
    struct Bucket {
        uint64_t count = 0;
        double sumMs = 0;
    };
    static size_t BucketOf(uint64_t nanoseconds);
    double PercentileMs(double p) const;

    std::vector<Frame> recent_;  // a ring of the latest frames, the oldest at recentNext_
    size_t recentNext_ = 0;
    std::vector<Bucket> periods_ = std::vector<Bucket>(kBuckets);
    uint64_t frames_ = 0;
    double totalMs_ = 0, worstMs_ = 0;
    std::array<double, kPhases> phaseTotalMs_{};
    std::vector<StartupPhase> startup_;
    std::array<Clock::duration, kPhases> current_{};
    Clock::time_point origin_ = Clock::now();
    Clock::time_point frameStart_{};
    std::optional<Clock::time_point> startMark_, firstFrameMark_;
    bool started_ = false;
};

// Adds the time from its creation to its end to a phase of the current frame.
class PhaseTimer {
public:
    explicit PhaseTimer(FramePhase phase) : phase_(phase), start_(FrameStats::Clock::now()) {}
    ~PhaseTimer() { FrameStats::Get().AddPhase(phase_, FrameStats::Clock::now() - start_); }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    FramePhase phase_;
    FrameStats::Clock::time_point start_;
};

// The process's peak resident memory in bytes (0 where the system does not tell).
uint64_t PeakResidentBytes();

}  // namespace km
