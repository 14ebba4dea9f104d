#pragma once
// The audio device on SDL_mixer: decoded sounds are kept by name, one-shots take any free
// channel, the music track plays on the mixer's music stream.

#include <map>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace km {

class SdlAudioDevice final : public IAudioDevice {
public:
    // Null (logged) when the machine has no usable audio output.
    static std::shared_ptr<SdlAudioDevice> Open();
    ~SdlAudioDevice() override;

    void PlayOneShot(const std::string& name, const std::filesystem::path& file, float volume) override;
    void PlayMusic(const std::string& name, const std::filesystem::path& file, float volume, bool loop) override;
    void StopMusic() override;
    void SetMusicVolume(float volume) override;
    void SetPaused(bool paused) override;

private:
    SdlAudioDevice() = default;
    std::map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
};

}  // namespace km
