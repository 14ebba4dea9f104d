/*
 * Shows one timed message at a time: opening sets the label, shows the window and starts a task
 * that closes it later.
 */
#include "services/InfoScreen.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(InfoScreen);

void InfoScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("text", text);
    v.Field("noInternetText", noInternetText);
    v.Field("noAdsText", noAdsText);
}

void InfoScreen::Awake() {
    if (InfoScreen* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    instance_ = Ref<InfoScreen>(this);
}

void InfoScreen::OpenWithMessage(std::string message, float time) {
    Log::Info("info: " + message);
    if (Text* label = text.Get()) label->SetText(std::move(message));
    OpenUI();
    // Each message takes a new number, and a timer closes only its own: if message 2 replaces
    // message 1, timer 1 wakes, finds 2 and leaves the window open.
    Tasks::Start(CloseAfter(time, ++message_), this);
}

Task InfoScreen::CloseAfter(float seconds, int message) {
    co_await WaitRealSeconds{seconds};
    if (message == message_) CloseUI();
}

}  // namespace km
