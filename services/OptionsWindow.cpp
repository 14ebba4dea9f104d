/*
 * Connects the options' buttons to the saved choices and to the sound, switches and rows that
 * reflect them. Each toggle writes the opposite of the saved value and then calls UpdateSources,
 * which reads everything back and applies it, so the window holds no copy that could drift from
 * the save. Rows for vibration and privacy are shown only while the service behind them is there.
 * A separate button component opens the window on its stack.
 */
#include "services/OptionsWindow.h"

#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "presentation/AudioManager.h"
#include "presentation/GraphicsSwitch.h"
#include "services/GDPRManager.h"
#include "services/VibraManager.h"

namespace km {

KM_REGISTER_COMPONENT(OptionsWindow);
KM_REGISTER_COMPONENT(OptionsButton);

namespace {

// Only exactly 0 is off: a damaged or hand-edited value keeps the sound on, which is the
// default a player would expect back.
bool SavedSwitch(std::string_view key) {
    // A missing key falls back to 1, so sound starts on for a new player.
    return SaveHandler::GetSavedInt(key, 1) != 0;
}

template <class F>
void Bind(Button* button, OptionsWindow* window, F action) {
    if (!button) return;
    // The listener holds a Ref instead of a raw pointer, so a click after the window is destroyed
    // does nothing.
    Ref<OptionsWindow> self(window);
    button->onClick.AddListener([self, action] {
        if (OptionsWindow* w = self.Get()) (w->*action)();
    });
}

}  // namespace

void OptionsWindow::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("musicSource", musicSource);
    v.Field("sfxSource", sfxSource);
    v.Field("musicSwitch", musicSwitch);
    v.Field("sfxSwitch", sfxSwitch);
    v.Field("vibraSwitch", vibraSwitch);
    v.Field("vibraRow", vibraRow);
    v.Field("privacyRow", privacyRow);
    v.Field("musicButton", musicButton);
    v.Field("sfxButton", sfxButton);
    v.Field("vibraButton", vibraButton);
    v.Field("privacyButton", privacyButton);
    v.Field("closeButton", closeButton);
    v.Field("privacyScreen", privacyScreen);
}

bool OptionsWindow::MusicOn() {
    return SavedSwitch(kMusicKey);
}
void OptionsWindow::SetMusicOn(bool on) {
    SaveHandler::SetInt(kMusicKey, on ? 1 : 0, false);
}
bool OptionsWindow::SfxOn() {
    return AudioManager::Enabled();
}
void OptionsWindow::SetSfxOn(bool on) {
    AudioManager::SetEnabled(on);
}
bool OptionsWindow::VibraOn() {
    return VibraManager::Enabled();
}
void OptionsWindow::SetVibraOn(bool on) {
    VibraManager::SetEnabled(on);
}

void OptionsWindow::Awake() {
    // Checked before the buttons are bound, so a rejected copy never reacts to clicks.
    if (OptionsWindow* existing = Instance(); existing && existing != this) {
        Log::Warning("a second options window on '" + gameObject()->name() + "' removed");
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    instance_ = Ref<OptionsWindow>(this);
    Bind(musicButton.Get(), this, &OptionsWindow::ToggleMusic);
    Bind(sfxButton.Get(), this, &OptionsWindow::ToggleSfx);
    Bind(vibraButton.Get(), this, &OptionsWindow::ToggleVibra);
    Bind(privacyButton.Get(), this, &OptionsWindow::OpenPrivacy);
    Bind(closeButton.Get(), this, &OptionsWindow::CloseMe);
    UpdateSources();
}

// Again once every object of the scene is awake: the toggles' switches apply their default
// look when they wake, after this window, and the consent manager may come later in the scene.
void OptionsWindow::Start() {
    UpdateSources();
}

void OptionsWindow::OnDestroy() {
    // Only the registered window clears the reference; a removed duplicate must not unregister the
    // one in use.
    if (instance_ == this) instance_.Reset();
    AnimateUI::OnDestroy();
}

void OptionsWindow::OpenUI() {
    // The consent manager and the haptics service may have come or gone since the window
    // was made; the rows follow what is there when the player looks.
    UpdateRows();
    AnimateUI::OpenUI();
}

// Can be called repeatedly: it sets every source and switch from the saved values, whichever
// toggle changed.
void OptionsWindow::UpdateSources() {
    const bool music = MusicOn();
    if (AudioSource* source = musicSource.Get()) {
        if (music) {
            source->SetEnabled(true);
            // Play is skipped when this clip is already the current music, so switching sound
            // effects or vibration does not restart the track. The source is enabled first, and on
            // the way off it is stopped before being disabled.
            if (!source->clip.empty() && Audio::music() != source->clip) source->Play();
        } else {
            source->Stop();
            source->SetEnabled(false);
        }
    }
    const bool sfx = SfxOn();
    if (AudioSource* source = sfxSource.Get()) source->SetEnabled(sfx);
    if (GraphicsSwitch* s = musicSwitch.Get()) s->SetState(music);
    if (GraphicsSwitch* s = sfxSwitch.Get()) s->SetState(sfx);
    if (GraphicsSwitch* s = vibraSwitch.Get()) s->SetState(VibraOn());
    UpdateRows();
}

void OptionsWindow::UpdateRows() {
    if (GameObject* row = vibraRow.Get()) {
        // The manager alone is not enough: the row stays hidden until it also reports vibration
        // ready.
        VibraManager* vibra = VibraManager::Instance();
        row->SetActive(vibra && vibra->isVibraReady());
    }
    if (GameObject* row = privacyRow.Get()) row->SetActive(GDPRManager::Instance() != nullptr);
}

void OptionsWindow::ToggleMusic() {
    SetMusicOn(!MusicOn());
    UpdateSources();
}

void OptionsWindow::ToggleSfx() {
    SetSfxOn(!SfxOn());
    UpdateSources();
}

void OptionsWindow::ToggleVibra() {
    SetVibraOn(!VibraOn());
    UpdateSources();
}

void OptionsWindow::OpenPrivacy() {
    GDPRManager* consent = GDPRManager::Instance();
    // The row is normally hidden without a manager, but rows are refreshed only on opening or
    // after a toggle, so the manager can vanish while the button still shows.
    if (!consent) {
        Log::Info("options: no consent manager in this scene; the privacy button does nothing");
        return;
    }
    consent->OpenScreen(privacyScreen);
}

void OptionsWindow::CloseMe() {
    // StackBack is used only when this window is on top; otherwise it would step back from another
    // screen, so the window closes itself directly.
    if (IsTopOfStack())
        StackBack();
    else
        CloseUI();
}

void OptionsButton::Awake() {
    Button* button = GetComponent<Button>();
    if (!button) {
        Log::Warning("options button '" + gameObject()->name() + "' has no Button to listen to");
        return;
    }
    // The window is looked up at each click, so it may wake after this button or be replaced
    // later; with no window the click does nothing.
    button->onClick.AddListener([] {
        if (OptionsWindow* window = OptionsWindow::Instance()) window->OpenInStack();
    });
}

}  // namespace km
