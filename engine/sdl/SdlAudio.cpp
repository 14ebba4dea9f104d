/*
 * Plays sounds and music through SDL_mixer. Open starts the audio subsystem and the mixer, and the
 * destructor undoes both. One-shots are decoded on first use and kept until the device goes, while
 * music is loaded for each PlayMusic call and freed by the next one or by StopMusic.
 */
#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/Log.h"

namespace km {

std::shared_ptr<SdlAudioDevice> SdlAudioDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("no audio: ") + SDL_GetError());
        return nullptr;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Warning(std::string("no audio: ") + Mix_GetError());
        // Balances the successful SDL_InitSubSystem, since no device exists whose destructor would
        // do it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // Caps how many one-shots can sound at once.
    Mix_AllocateChannels(32);
    return std::shared_ptr<SdlAudioDevice>(new SdlAudioDevice());
}

// Playback stops before the chunks and music it reads are freed, and both are freed before the
// mixer closes.
SdlAudioDevice::~SdlAudioDevice() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [name, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::PlayOneShot(const std::string& name, const std::filesystem::path& file, float volume) {
    auto it = chunks_.find(name);
    if (it == chunks_.end()) {
        Mix_Chunk* c = Mix_LoadWAV(file.c_str());
        if (!c) Log::Warning("cannot decode sound " + file.string() + ": " + Mix_GetError());
        // A failed decode is stored as null, so the file is not tried or logged again.
        it = chunks_.emplace(name, c).first;
    }
    if (!it->second) return;
    int channel = Mix_PlayChannel(-1, it->second, 0);
    // With no free channel the result is -1 and the sound is dropped. Volume belongs to the
    // channel, not the sound, so it is set on every play; 0.5 gives 64 of 128.
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f));
}

void SdlAudioDevice::PlayMusic(const std::string&, const std::filesystem::path& file, float volume, bool loop) {
    StopMusic();
    music_ = Mix_LoadMUS(file.c_str());
    if (!music_) {
        Log::Warning("cannot decode music " + file.string() + ": " + Mix_GetError());
        return;
    }
    Mix_VolumeMusic(static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f));
    Mix_PlayMusic(music_, loop ? -1 : 1);
}

void SdlAudioDevice::StopMusic() {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlAudioDevice::SetMusicVolume(float volume) { Mix_VolumeMusic(static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f)); }

void SdlAudioDevice::SetPaused(bool paused) {
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

}  // namespace km
