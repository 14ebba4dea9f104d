/*
 * Plays the heavy and light impacts only when three things hold: Start found the device capable, a
 * haptics object exists, and the saved switch is on. The switch is read from the save at each
 * impact, so a change takes effect with the next one.
 */
#include "services/VibraManager.h"

#include <utility>

#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/DesktopHaptics.h"

namespace km {

KM_REGISTER_COMPONENT(VibraManager);

void VibraManager::UseHaptics(std::unique_ptr<IHaptics> haptics) {
    haptics_ = std::move(haptics);
}

void VibraManager::Awake() {
    if (VibraManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<VibraManager>(this);
}

void VibraManager::Start() {
    if (Instance() != this) return;
    if (!haptics_) haptics_ = CreateDesktopHaptics();
    vibraReady = haptics_->Supported();
    if (!vibraReady) Log::Info("haptics: not supported on this device");
}

void VibraManager::OnDestroy() {
    // A rejected copy is destroyed as well; the check keeps it from clearing the first one's
    // registration.
    if (instance_ == this) instance_.Reset();
}

bool VibraManager::Enabled() {
    // A save without the key counts as on.
    return SaveHandler::GetSavedInt(kVibraKey, 1) != 0;
}
void VibraManager::SetEnabled(bool on) {
    SaveHandler::SetInt(kVibraKey, on ? 1 : 0, false);
}

void VibraManager::playVibraHeavy() {
    if (vibraReady && haptics_ && Enabled()) haptics_->Play(vibraHeavy);
}

void VibraManager::playVibraLight() {
    if (vibraReady && haptics_ && Enabled()) haptics_->Play(vibraLight);
}

}  // namespace km
