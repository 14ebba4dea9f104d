#include "abilities/BoosterManager.h"

namespace km {

KM_REGISTER_COMPONENT(BoosterManager);

void BoosterManager::Awake() { instance_ = Ref<BoosterManager>(this); }

}  // namespace km
