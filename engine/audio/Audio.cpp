/*
 * Checks each sound request, notes the accepted ones in a history and passes them to the device if
 * there is one. All calls share one process-wide state, which also remembers the music track, its
 * volume, its looping and the pause. Because that is kept apart from the device, SetDevice can
 * bring a newly attached device up to the same point.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/Application.h"
#include "engine/Log.h"

namespace km {
namespace {
struct State {
    std::shared_ptr<IAudioDevice> device;
    std::vector<Audio::Request> history;
    std::set<std::string, std::less<>> warned;
    std::string music;
    float musicVolume = 1;
    bool musicLoop = true;
    bool paused = false;
};
State& S() {
    static State s;
    return s;
}

// Names are plain file names: nothing that could reach outside the sounds folder.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

void Record(std::string_view name, float volume, bool music) {
    auto& h = S().history;
    // At the limit the oldest entry is dropped, so the history holds the latest 256 requests in
    // order.
    if (h.size() >= Audio::kHistoryLength) h.erase(h.begin());
    h.push_back({std::string(name), volume, music});
}

// Sets `file` and returns true only for a well-formed name whose file exists. A malformed name
// fails the same way as a missing one.
bool Resolve(std::string_view name, std::filesystem::path& file) {
    State& s = S();
    if (ValidName(name)) {
        file = Audio::SoundFile(name);
        // With an error code, a file system failure counts as "no such file" instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return true;
    }
    // insert reports true just the first time a name goes in, which limits the log to one line per
    // name until Reset.
    if (s.warned.insert(std::string(name)).second)
        Log::Warning("sound '" + std::string(name) + "' does not exist; playing nothing for it");
    return false;
}
}  // namespace

std::filesystem::path Audio::SoundFile(std::string_view name) {
    return Application::dataFolder() / "sounds" / (std::string(name) + ".wav");
}

bool Audio::HasSound(std::string_view name) {
    if (!ValidName(name)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(SoundFile(name), ec);
}

bool Audio::PlayOneShot(std::string_view name, float volume) {
    State& s = S();
    std::filesystem::path file;
    if (!Resolve(name, file)) return false;
    // Comes after Resolve, so a wrong name is logged even while paused. Written as !(volume > 0)
    // to turn away NaN as well as zero and negatives.
    if (s.paused || !(volume > 0)) return false;
    volume = std::min(volume, 1.0f);
    Record(name, volume, false);
    if (s.device) s.device->PlayOneShot(std::string(name), file, volume);
    return true;
}

bool Audio::PlayMusic(std::string_view name, float volume, bool loop) {
    State& s = S();
    std::filesystem::path file;
    if (!Resolve(name, file)) return false;
    s.music = std::string(name);
    s.musicVolume = std::clamp(volume, 0.0f, 1.0f);
    s.musicLoop = loop;
    Record(name, s.musicVolume, true);
    if (s.device) {
        s.device->PlayMusic(s.music, file, s.musicVolume, loop);
        // Unlike a one-shot, music is accepted during a pause. The device is told to pause again
        // after the track starts, so that the new track is held too.
        if (s.paused) s.device->SetPaused(true);
    }
    return true;
}

void Audio::StopMusic() {
    State& s = S();
    s.music.clear();
    if (s.device) s.device->StopMusic();
}

void Audio::SetMusicVolume(float volume) {
    State& s = S();
    s.musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (s.device) s.device->SetMusicVolume(s.musicVolume);
}

const std::string& Audio::music() {
    return S().music;
}

void Audio::SetPaused(bool paused) {
    State& s = S();
    // The device hears only of changes, not of repeated calls with the same value.
    if (s.paused == paused) return;
    s.paused = paused;
    if (s.device) s.device->SetPaused(paused);
}

bool Audio::paused() {
    return S().paused;
}

void Audio::SetDevice(std::shared_ptr<IAudioDevice> device) {
    State& s = S();
    s.device = std::move(device);
    // Without a device the music fields stay as they are, ready for the next one.
    if (!s.device || s.music.empty()) return;
    std::filesystem::path file;
    if (!Resolve(s.music, file)) return;
    // Goes straight to the device: the request was recorded when the game made it, and history
    // should not show it twice.
    s.device->PlayMusic(s.music, file, s.musicVolume, s.musicLoop);
    if (s.paused) s.device->SetPaused(true);
}
IAudioDevice* Audio::device() {
    return S().device.get();
}

const std::vector<Audio::Request>& Audio::history() {
    return S().history;
}
void Audio::ClearHistory() {
    S().history.clear();
}

void Audio::Reset() {
    State& s = S();
    // Both device calls depend on the old music and pause values, so they must come before the
    // fields are cleared.
    if (s.device && !s.music.empty()) s.device->StopMusic();
    if (s.device && s.paused) s.device->SetPaused(false);
    s.history.clear();
    s.warned.clear();
    s.music.clear();
    s.musicVolume = 1;
    s.paused = false;
}

}  // namespace km
