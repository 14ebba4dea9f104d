/*
 * Plays named sound effects and serves as the sink for the battle's sounds. The first instance to
 * wake claims a static reference, and a later one destroys its own object. PlayEffect takes a name
 * through the on/off setting, the effect table and a rate limit, works out a gain, and hands the
 * clip to a randomly picked source, or to the global audio when no source is left.
 */
#include "presentation/AudioManager.h"

#include <algorithm>

#include "battle/BattleSounds.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"

namespace km {

KM_REGISTER_COMPONENT(AudioManager);

void AudioManager::Visit(FieldVisitor& v) {
    v.Field("audioFalloffDistance", audioFalloffDistance);
    v.Field("volume", volume);
    v.Field("effects", effects);
    v.Field("sources", sources);
}

void AudioManager::Awake() {
    // One manager per game: a second one (a scene that brings its own) would double every
    // sound and fight over the battle's sink.
    if (AudioManager* other = instance_.Get(); other && other != this) {
        Log::Warning("a second sound manager on '" + gameObject()->name() + "' removed");
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    instance_ = Ref<AudioManager>(this);
    for (const AudioEffect& e : effects)
        if (!e.clip.empty() && !Audio::HasSound(e.clip))
            Log::Warning("sound '" + e.name + "' plays clip '" + e.clip +
                         "', which is not among the built sounds");
    // The sink can outlast this component, so it holds a Ref and drops the sound once the manager
    // is gone.
    Ref<AudioManager> self(this);
    BattleSounds::SetSink([self](std::string_view name) {
        if (AudioManager* m = self.Get()) m->PlayEffect(name);
    });
}

void AudioManager::OnDestroy() {
    // A removed duplicate comes through here too; without this check it would clear the first
    // manager's claim and cut off the battle's sounds.
    if (instance_ != this) return;
    instance_.Reset();
    BattleSounds::SetSink(nullptr);
}

bool AudioManager::Enabled() {
    // The default of 1 keeps sounds on until a choice has been saved.
    return SaveHandler::GetSavedInt(kSfxKey, 1) != 0;
}

void AudioManager::SetEnabled(bool enabled) {
    SaveHandler::SetInt(kSfxKey, enabled ? 1 : 0, false);
}

// The first entry wins when names repeat. The pointer leads into effects, so it holds only until
// that vector changes.
const AudioEffect* AudioManager::Find(std::string_view effectName) const {
    auto it = std::find_if(effects.begin(), effects.end(),
                           [&](const AudioEffect& e) { return e.name == effectName; });
    return it == effects.end() ? nullptr : &*it;
}

bool AudioManager::PlayEffect(std::string_view effectName, float distance) {
    if (!Enabled()) return false;
    const AudioEffect* effect = Find(effectName);
    if (!effect) return false;
    // Unscaled time keeps the rate limit the same when the game is paused or slowed.
    double now = Time::unscaledTimeAsDouble();
    // A maxFrequency of 4 means at least 0.25 seconds between plays. Refused requests leave the
    // stored time alone, so requests every 0.1 seconds play at 0, 0.3 and 0.6.
    auto last = lastPlayed_.find(effectName);
    // A frequency of zero or less would mean "never"; content that sets it means "no limit".
    if (last != lastPlayed_.end() && effect->maxFrequency > 0 &&
        now - last->second < 1.0 / effect->maxFrequency)
        return false;
    // The time is stored before the sound is tried, so a play that fails still counts against the
    // limit.
    if (last == lastPlayed_.end())
        lastPlayed_.emplace(std::string(effectName), now);
    else
        last->second = now;

    // Loudness falls in a straight line: with a falloff distance of 20, distance 5 gives 0.75, and
    // 20 or more gives 0. A falloff distance of zero or less turns this off and also avoids the
    // division by zero.
    float falloff =
        audioFalloffDistance > 0
            ? std::clamp((audioFalloffDistance - distance) / audioFalloffDistance, 0.0f, 1.0f)
            : 1.0f;
    float gain = volume * falloff * effect->volumeMultipler;
    const std::string& clip = effect->clip.empty() ? effect->name : effect->clip;

    // Sources may have been destroyed since they were listed, so only live ones enter the draw.
    std::vector<AudioSource*> players;
    for (const Ref<AudioSource>& s : sources)
        if (AudioSource* p = s.Get()) players.push_back(p);
    if (players.empty()) return Audio::PlayOneShot(clip, gain);
    AudioSource* player =
        players[static_cast<size_t>(Random::Range(0, static_cast<int>(players.size())))];
    return player->PlayOneShot(clip, gain);
}

}  // namespace km
