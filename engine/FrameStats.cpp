/*
 * Turns clock readings into one record per frame and, on request, into statistics over them. Phase
 * times gather in current_ until the next BeginFrame stores them with the period just ended and
 * clears them, so the frame in progress is in no result. Recent and Summary sort copies of the
 * periods, because frames_ has to stay in time order.
 */
#include "engine/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace km {

namespace {

double Ms(FrameStats::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty()) return 0;
    // Ranks count from 1: of 10 values, p = 50 gives rank 5 (index 4) and p = 95 gives ceil(9.5) =
    // 10, the largest. The clamp keeps p = 0 from reaching index -1.
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

FrameStats& FrameStats::Get() {
    static FrameStats stats;
    return stats;
}

void FrameStats::BeginFrame(Clock::time_point now) {
    // The first call after construction or Reset has no earlier frame to close, so it only sets
    // the starting point.
    if (started_) {
        Frame f{};
        f.end = std::chrono::duration<double>(now - origin_).count();
        f.periodMs = static_cast<float>(Ms(now - frameStart_));
        for (size_t i = 0; i < kPhases; ++i) f.phaseMs[i] = static_cast<float>(Ms(current_[i]));
        // Grows by doubling: a long run reallocates a few dozen times in all, never per frame.
        frames_.push_back(f);
    }
    started_ = true;
    frameStart_ = now;
    current_.fill(Clock::duration::zero());
}

void FrameStats::AddStartupPhase(std::string name, double seconds) {
    startup_.push_back({std::move(name), seconds});
}

FrameStats::Window FrameStats::Recent(double seconds) const {
    Window w;
    if (frames_.empty()) return w;
    double from = frames_.back().end - seconds;
    // The binary search relies on frames_ being ordered by end. A frame ending exactly on the
    // boundary is left out: with the latest end at 10.0 and `seconds` 1, the one ending at 9.0 is
    // skipped.
    auto first = std::lower_bound(frames_.begin(), frames_.end(), from,
                                  [](const Frame& f, double t) { return f.end <= t; });
    std::vector<float> periods;
    double total = 0;
    std::array<double, kPhases> phases{};
    for (auto it = first; it != frames_.end(); ++it) {
        periods.push_back(it->periodMs);
        total += it->periodMs;
        for (size_t i = 0; i < kPhases; ++i) phases[i] += it->phaseMs[i];
    }
    w.frames = static_cast<int>(periods.size());
    std::sort(periods.begin(), periods.end());
    w.medianMs = Percentile(periods, 50);
    w.worstMs = periods.back();
    // The rate comes from the mean period, not the median: periods of 10, 10 and 20 ms give 75 fps
    // beside a median of 10 ms.
    w.fps = total > 0 ? 1000.0 * w.frames / total : 0;
    // Shares can add up to less than 1, since time outside every timed phase still counts in the
    // period.
    for (size_t i = 0; i < kPhases; ++i) w.share[i] = total > 0 ? phases[i] / total : 0;
    return w;
}

nlohmann::json FrameStats::Summary() const {
    std::vector<float> periods;
    periods.reserve(frames_.size());
    double total = 0;
    std::array<double, kPhases> phases{};
    for (const Frame& f : frames_) {
        periods.push_back(f.periodMs);
        total += f.periodMs;
        for (size_t i = 0; i < kPhases; ++i) phases[i] += f.phaseMs[i];
    }
    std::sort(periods.begin(), periods.end());
    nlohmann::json j;
    j["frames"] = frames_.size();
    j["frame_ms"] = {{"median", Percentile(periods, 50)},
                     {"p95", Percentile(periods, 95)},
                     {"p99", Percentile(periods, 99)},
                     {"worst", periods.empty() ? 0.0 : periods.back()},
                     {"mean", periods.empty() ? 0.0 : total / static_cast<double>(periods.size())}};
    nlohmann::json share = nlohmann::json::object(), perFrame = nlohmann::json::object();
    for (size_t i = 0; i < kPhases; ++i) {
        share[kFramePhaseNames[i]] = total > 0 ? phases[i] / total : 0.0;
        perFrame[kFramePhaseNames[i]] =
            frames_.empty() ? 0.0 : phases[i] / static_cast<double>(frames_.size());
    }
    j["share"] = share;
    j["phase_ms_per_frame"] = perFrame;
    j["peak_memory_bytes"] = PeakResidentBytes();
    nlohmann::json startup = nlohmann::json::array();
    double sum = 0;
    for (const StartupPhase& p : startup_) {
        startup.push_back({{"phase", p.name}, {"seconds", p.seconds}});
        sum += p.seconds;
    }
    j["startup"] = startup;
    j["startup_phase_seconds"] = sum;
    // Phases of 2 s and 1 s that overlap, with marks 2.2 s apart, give 2.2 here and 3 in
    // startup_phase_seconds. Marks in reverse order fall back to the sum.
    j["startup_seconds"] =
        startMark_ && firstFrameMark_ && *firstFrameMark_ >= *startMark_
            ? std::chrono::duration<double>(*firstFrameMark_ - *startMark_).count()
            : sum;
    return j;
}

bool FrameStats::WriteSummary(const std::filesystem::path& file, std::string& error) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << Summary().dump(2) << "\n";
    // Flushing first brings buffered write errors into the stream state, so the one test below
    // covers opening and writing.
    out.flush();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

void FrameStats::Reset() {
    frames_.clear();
    startup_.clear();
    current_.fill(Clock::duration::zero());
    origin_ = Clock::now();
    // Keeps the gap between Reset and the next BeginFrame from being recorded as a frame.
    started_ = false;
    startMark_.reset();
    firstFrameMark_.reset();
}

}  // namespace km
