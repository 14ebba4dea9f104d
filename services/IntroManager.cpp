#include "services/IntroManager.h"

#include <vector>

#include "core/GameBoot.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace km {

KM_REGISTER_COMPONENT(IntroManager);

bool ReplaceScene(Scene& scene, const std::string& sceneId) {
    // Taken before the new scene exists, so only what was there goes.
    std::vector<GameObject*> old;
    for (GameObject* root : scene.Roots())
        if (!root->persistent()) old.push_back(root);
    if (!BootScene(scene, sceneId)) {
        Log::Error("cannot load the scene '" + sceneId + "'; staying on the current one");
        return false;
    }
    // Deferred: the caller is usually one of these, in the middle of its own update.
    for (GameObject* root : old) scene.Destroy(root);
    return true;
}

void IntroManager::Visit(FieldVisitor& v) {
    v.Field("nextScene", nextScene);
    v.Field("loadDelay", loadDelay);
}

void IntroManager::Start() {
    Tasks::Start(LoadAfterDelay(), this);
}

Task IntroManager::LoadAfterDelay() {
    co_await WaitRealSeconds{loadDelay};
    loadNextScene();
}

void IntroManager::loadNextScene() {
    // Once: a second load would put a second game scene beside the first.
    if (loaded_) return;
    loaded_ = true;
    ReplaceScene(gameObject()->scene(), nextScene);
}

}  // namespace km
