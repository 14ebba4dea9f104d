#pragma once
// A sound player on an object: `clip` plays with Play(), other sounds once with
// PlayOneShot(). A source marked `music` plays its clip as the game's music track instead
// (one at a time, looping unless told otherwise).

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class AudioSource : public Component {
public:
    KM_COMPONENT(AudioSource)

    std::string clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool music = false;

    // False when nothing plays (see Audio::PlayOneShot).
    bool Play();
    void Stop();
    bool PlayOneShot(std::string_view name, float volumeScale = 1);

    void Start() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
