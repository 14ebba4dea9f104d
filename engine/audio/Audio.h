#pragma once
// Game audio: named sound effects played once, one music track, and a global pause of both.
// A sound name is a file under the built data's sounds/ folder ("tap" is sounds/tap.wav); a
// name with no file plays nothing and is logged once. Without an audio device (headless runs,
// a machine with no sound) everything is silent but works the same, and every accepted
// request is kept in a short history that tests read.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace km {

// What a backend's mixer does with the requests that passed the checks above.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    virtual void PlayOneShot(const std::string& name, const std::filesystem::path& file,
                             float volume) = 0;
    virtual void PlayMusic(const std::string& name, const std::filesystem::path& file, float volume,
                           bool loop) = 0;
    virtual void StopMusic() = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual void SetPaused(bool paused) = 0;
};

class Audio {
public:
    struct Request {
        std::string name;
        float volume = 1;
        bool music = false;
    };
    static constexpr size_t kHistoryLength = 256;

    // False when nothing plays: unknown name, volume 0 or audio paused.
    static bool PlayOneShot(std::string_view name, float volume = 1);
    static bool PlayMusic(std::string_view name, float volume = 1, bool loop = true);
    static void StopMusic();
    static void SetMusicVolume(float volume);
    // The track playing (or paused), "" when none.
    static const std::string& music();

    // Pauses every sound and the music; one-shots asked for while paused are dropped.
    static void SetPaused(bool paused);
    static bool paused();

    // Whether a sound of that name exists in the data folder.
    static bool HasSound(std::string_view name);
    static std::filesystem::path SoundFile(std::string_view name);

    // The device used from now on; null is silence.
    // A device that arrives late (the window opens the mixer on a worker thread) starts the
    // music the game has already asked for, paused if the game is.
    static void SetDevice(std::shared_ptr<IAudioDevice> device);
    static IAudioDevice* device();

    static const std::vector<Request>& history();
    static void ClearHistory();
    // Forgets history, music, pause and which missing names were logged (not the device).
    static void Reset();
};

}  // namespace km
