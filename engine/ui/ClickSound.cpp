/*
 * Listens to a button's onClick while enabled and plays the AudioSource on its own object for each
 * click.
 */
#include "engine/ui/ClickSound.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"

namespace km {

KM_REGISTER_COMPONENT(ClickSound);

void ClickSound::Visit(FieldVisitor& v) {
    v.Field("button", button);
}

void ClickSound::OnEnable() {
    Button* b = button.Get();
    if (!b) b = GetComponent<Button>();
    if (!b) {
        Warn("no button to listen to");
        return;
    }
    // The button may outlive this component, so the listener checks that it still exists.
    Ref<ClickSound> self(this);
    listener_ = b->onClick.AddListener([self] {
        if (ClickSound* s = self.Get()) s->Play();
    });
    listening_ = Ref<Button>(b);
}

void ClickSound::OnDisable() {
    // Uses the button remembered in OnEnable, because the public `button` field may have been
    // pointed elsewhere since and the listener id belongs to the old one.
    if (Button* b = listening_.Get()) b->onClick.RemoveListener(listener_);
    listening_ = nullptr;
    listener_ = 0;
}

bool ClickSound::Play() {
    auto* source = GetComponent<AudioSource>();
    if (!source || source->clip.empty()) {
        Warn("no audio source with a clip");
        return false;
    }
    return source->Play();
}

// Both messages share one flag, so a component logs at most one of them.
void ClickSound::Warn(const char* what) {
    if (warned_) return;
    warned_ = true;
    Log::Warning("click sound on '" + gameObject()->name() + "': " + what);
}

}  // namespace km
