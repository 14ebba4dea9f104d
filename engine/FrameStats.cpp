/*
 * Cuts a run into frames and reports what they cost. BeginFrame closes the frame opened by the
 * call before it, with the phase times gathered in `current_` since then, and files it twice: in
 * run-long totals with a histogram, and in a ring of the latest frames. Summary reads the first
 * and Recent the second, so the two can cover different spans. No lock guards the shared state, so
 * recording and reading belong on one thread.
 */
#include "engine/FrameStats.h"

#include <algorithm>
#include <bit>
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
    // Ranks count from 1: the median of 5 values is ceil(2.5) = 3, so index 2. The clamp lets p =
    // 0 give the first value.
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

FrameStats& FrameStats::Get() {
    static FrameStats stats;
    return stats;
}

// The first call after construction or Reset only opens a frame; phase time added before it is
// dropped by the fill below.
void FrameStats::BeginFrame(Clock::time_point now) {
    if (started_) {
        Frame f{};
        f.end = std::chrono::duration<double>(now - origin_).count();
        const Clock::duration period = now - frameStart_;
        f.periodMs = static_cast<float>(Ms(period));
        for (size_t i = 0; i < kPhases; ++i) f.phaseMs[i] = static_cast<float>(Ms(current_[i]));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
        // A negative period would wrap to a huge unsigned number and land in the last bucket, so
        // it counts as 0. The bucket's sum takes the real period even where BucketOf caps it.
        Bucket& b = periods_[BucketOf(static_cast<uint64_t>(std::max<int64_t>(ns, 0)))];
        ++b.count;
        b.sumMs += f.periodMs;
        ++frames_;
        totalMs_ += f.periodMs;
        worstMs_ = std::max<double>(worstMs_, f.periodMs);
        for (size_t i = 0; i < kPhases; ++i) phaseTotalMs_[i] += f.phaseMs[i];
        if (recent_.size() < kRecentFrames) {
            recent_.push_back(f);
        } else {
            recent_[recentNext_] = f;
            recentNext_ = (recentNext_ + 1) % kRecentFrames;
        }
    }
    started_ = true;
    frameStart_ = now;
    current_.fill(Clock::duration::zero());
}

// Above 255 ns, shift picks the power of two and the top 8 bits the slot within it. 16 ms is
// 16,000,000 ns, 24 bits wide: shift 16, so 16 * 128 + 244 = bucket 2292. The cap lands in 4351,
// the last of kBuckets.
size_t FrameStats::BucketOf(uint64_t nanoseconds) {
    constexpr uint64_t kLimit = (uint64_t{1} << kMaxBits) - 1;
    const uint64_t v = std::min(nanoseconds, kLimit);
    const int width = std::bit_width(v);
    if (width <= kSubBits) return static_cast<size_t>(v);
    const int shift = width - kSubBits;
    return (static_cast<size_t>(shift) << (kSubBits - 1)) + static_cast<size_t>(v >> shift);
}

// Nearest rank, as on a sorted list of every period.
double FrameStats::PercentileMs(double p) const {
    if (frames_ == 0) return 0;
    const auto rank = std::clamp<uint64_t>(
        static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(frames_))), 1, frames_);
    uint64_t seen = 0;
    for (const Bucket& b : periods_) {
        seen += b.count;
        // The bucket that lifts `seen` to the rank holds at least one period, so this never
        // divides by zero.
        if (seen >= rank) return b.sumMs / static_cast<double>(b.count);
    }
    return worstMs_;
}

void FrameStats::AddStartupPhase(std::string name, double seconds) {
    startup_.push_back({std::move(name), seconds});
}

FrameStats::Window FrameStats::Recent(double seconds) const {
    Window w;
    if (recent_.empty()) return w;
    const size_t n = recent_.size();
    // The newest frame sits just before recentNext_; while the ring still fills, recentNext_ is 0
    // and this wraps to the last element.
    const size_t newest = (recentNext_ + n - 1) % n;
    const double from = recent_[newest].end - seconds;
    std::vector<float> periods;
    double total = 0;
    std::array<double, kPhases> phases{};
    for (size_t k = 0; k < n; ++k) {
        const Frame& f = recent_[(newest + n - k) % n];
        // Ends get older going back, so the first one outside the window stops the walk. A
        // positive `seconds` lets the newest frame in, which periods.back() relies on.
        if (f.end <= from) break;
        periods.push_back(f.periodMs);
        total += f.periodMs;
        for (size_t i = 0; i < kPhases; ++i) phases[i] += f.phaseMs[i];
    }
    w.frames = static_cast<int>(periods.size());
    std::sort(periods.begin(), periods.end());
    w.medianMs = Percentile(periods, 50);
    w.worstMs = periods.back();
    w.fps = total > 0 ? 1000.0 * w.frames / total : 0;
    for (size_t i = 0; i < kPhases; ++i) w.share[i] = total > 0 ? phases[i] / total : 0;
    return w;
}

nlohmann::json FrameStats::Summary() const {
    nlohmann::json j;
    j["frames"] = frames_;
    const double count = static_cast<double>(frames_);
    j["frame_ms"] = {{"median", PercentileMs(50)},
                     {"p95", PercentileMs(95)},
                     {"p99", PercentileMs(99)},
                     {"worst", worstMs_},
                     {"mean", frames_ ? totalMs_ / count : 0.0}};
    nlohmann::json share = nlohmann::json::object(), perFrame = nlohmann::json::object();
    for (size_t i = 0; i < kPhases; ++i) {
        // Time outside the timed phases still counts in totalMs_, so the shares need not add up to
        // 1.
        share[kFramePhaseNames[i]] = totalMs_ > 0 ? phaseTotalMs_[i] / totalMs_ : 0.0;
        perFrame[kFramePhaseNames[i]] = frames_ ? phaseTotalMs_[i] / count : 0.0;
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
    j["startup_seconds"] =
        startMark_ && firstFrameMark_ && *firstFrameMark_ >= *startMark_
            ? std::chrono::duration<double>(*firstFrameMark_ - *startMark_).count()
            : sum;
    return j;
}

bool FrameStats::WriteSummary(const std::filesystem::path& file, std::string& error) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << Summary().dump(2) << "\n";
    // Flushing first brings a failed buffered write into the stream state tested next; a failed
    // open shows there too.
    out.flush();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

void FrameStats::Reset() {
    recent_.clear();
    recentNext_ = 0;
    // Emptied in place, as BeginFrame indexes the buckets without a size check.
    std::fill(periods_.begin(), periods_.end(), Bucket{});
    frames_ = 0;
    totalMs_ = worstMs_ = 0;
    phaseTotalMs_.fill(0);
    startup_.clear();
    current_.fill(Clock::duration::zero());
    origin_ = Clock::now();
    started_ = false;
    startMark_.reset();
    firstFrameMark_.reset();
}

}  // namespace km
