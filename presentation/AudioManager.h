#pragma once
// Plays the game's named sound effects. Each name the game asks for ("tap", "victory",
// "die_0", ...) is looked up in `effects`, which says which synthesised clip under sounds/
// plays for it, how loud, and how often at most; so the names in code and the clips in
// content meet in this one list. The switch `Enabled` is the options' "Sfx" setting and lives
// in the store; the music is not affected by it.
//
// While a manager exists, the battle's sound requests (BattleSounds) come here.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Ref.h"

namespace km {

class AudioSource;

struct AudioEffect {
    std::string name;
    float volumeMultipler = 1;
    std::string clip;        // a sound under sounds/, by file name without extension
    float maxFrequency = 4;  // starts per second at most
    void Visit(FieldVisitor& v) {
        v.Field("name", name);
        v.Field("volumeMultipler", volumeMultipler);
        v.Field("clip", clip);
        v.Field("maxFrequency", maxFrequency);
    }
};

class AudioManager : public Component {
public:
    KM_COMPONENT(AudioManager)

    // The store key of the switch: 1 plays sound effects, 0 silences them.
    static constexpr std::string_view kSfxKey = "Sfx";

    // The scene's manager, or null.
    static AudioManager* Instance() { return instance_.Get(); }

    float audioFalloffDistance = 5;
    float volume = 1;
    std::vector<AudioEffect> effects;
    std::vector<Ref<AudioSource>> sources;  // players; each sound takes one at random

    // Plays the named sound once, unless switched off, unknown or started too recently.
    // Returns whether it was handed to a player.
    bool PlayEffect(std::string_view effectName, float distance = 0);
    void ButtonTapSound() { PlayEffect("tap"); }

    // Read from the store each time, so the options window and a loaded save agree.
    static bool Enabled();
    static void SetEnabled(bool enabled);

    // Whether a name is in `effects` (content checks).
    const AudioEffect* Find(std::string_view effectName) const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

private:
    static inline Ref<AudioManager> instance_;
    std::map<std::string, double, std::less<>> lastPlayed_;  // unscaled time of the last start
};

}  // namespace km
