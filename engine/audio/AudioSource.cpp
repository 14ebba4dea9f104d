/*
 * Forwards a component's settings to Audio, as the music track or as a one-shot depending on
 * `music`. It keeps no playback state, so whether its track is current is judged by comparing clip
 * names.
 */
#include "engine/audio/AudioSource.h"

#include "engine/Fields.h"
#include "engine/audio/Audio.h"

namespace km {

KM_REGISTER_COMPONENT(AudioSource);

bool AudioSource::Play() {
    if (music) return Audio::PlayMusic(clip, volume, loop);
    return Audio::PlayOneShot(clip, volume);
}

void AudioSource::Stop() {
    if (music && Audio::music() == clip) Audio::StopMusic();
}

bool AudioSource::PlayOneShot(std::string_view name, float volumeScale) {
    return Audio::PlayOneShot(name, volume * volumeScale);
}

void AudioSource::Start() {
    // An empty clip is skipped here because Audio would log it as a missing sound.
    if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDestroy() {
    // A music source takes its track with it; one-shots finish on their own.
    if (music && !clip.empty() && Audio::music() == clip) Audio::StopMusic();
}

void AudioSource::Visit(FieldVisitor& v) {
    v.Field("clip", clip);
    v.Field("volume", volume);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
    v.Field("music", music);
}

}  // namespace km
