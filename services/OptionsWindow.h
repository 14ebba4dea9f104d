#pragma once
// The options window: music and sound-effect switches (saved, so they hold across starts), a
// vibration switch where the device has haptics, and a button that opens the privacy consent
// again. Opened from the top bar in the stack, so back and the close button undo it.
//
// The music plays from `musicSource`, which this window starts and stops: switching music off
// stops the track and disables the source, switching it on enables it and starts it again.
// Sound effects are the sound manager's own switch (AudioManager::Enabled), which every effect
// asks before it plays, so turning them off silences them at once and leaves the music alone.

#include <string_view>

#include "engine/Ref.h"
#include "presentation/AnimateUI.h"

namespace km {

class AudioSource;
class Button;
class GameObject;
class GraphicsSwitch;

class OptionsWindow : public AnimateUI {
public:
    KM_COMPONENT(OptionsWindow)

    static constexpr std::string_view kMusicKey = "Music";

    static OptionsWindow* Instance() { return instance_.Get(); }

    // ---- set in content ----
    Ref<AudioSource> musicSource;
    Ref<AudioSource> sfxSource;  // the window's own tap sound; follows the sound switch
    Ref<GraphicsSwitch> musicSwitch;
    Ref<GraphicsSwitch> sfxSwitch;
    Ref<GraphicsSwitch> vibraSwitch;
    Ref<GameObject> vibraRow;    // shown only where the device has haptics
    Ref<GameObject> privacyRow;  // shown only while a consent manager exists
    Ref<Button> musicButton;
    Ref<Button> sfxButton;
    Ref<Button> vibraButton;
    Ref<Button> privacyButton;
    Ref<Button> closeButton;
    int privacyScreen = 0;  // which consent screen the privacy button opens

    // ---- saved (written without a quick save) ----
    static bool MusicOn();
    static void SetMusicOn(bool on);
    static bool SfxOn();
    static void SetSfxOn(bool on);
    static bool VibraOn();
    static void SetVibraOn(bool on);

    void ToggleMusic();
    void ToggleSfx();
    void ToggleVibra();
    void OpenPrivacy();
    void CloseMe();
    // Applies the saved switches to the sources, the sound manager and the toggles' looks.
    void UpdateSources();

    void OpenUI() override;
    void Awake() override;
    void Start() override;
    void Visit(FieldVisitor& v) override;
    void OnDestroy() override;

private:
    void UpdateRows();
    static inline Ref<OptionsWindow> instance_;
};

// The top bar's cog: a tap opens the options window in the stack, when there is one.
class OptionsButton : public Component {
public:
    KM_COMPONENT(OptionsButton)
    void Awake() override;
};

}  // namespace km
