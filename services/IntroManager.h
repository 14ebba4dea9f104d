#pragma once
// The intro scene's one job: after `loadDelay` seconds it loads the scene `nextScene` (a scene
// document id, "scenes/main") in place of the intro. The next scene is built first and the
// intro's objects go at the end of that frame, so a scene that fails to build leaves the intro
// standing, with the faults in the log, instead of an empty window. Persistent objects stay.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Tasks.h"

namespace km {

class Scene;

class IntroManager : public Component {
public:
    KM_COMPONENT(IntroManager)

    // ---- set in the scene ----
    std::string nextScene = "scenes/main";
    float loadDelay = 2.0f;  // seconds of real time

    // Loads nextScene at once.
    void loadNextScene();

    void Start() override;
    void Visit(FieldVisitor& v) override;

private:
    Task LoadAfterDelay();
    bool loaded_ = false;
};

// Replaces every non-persistent object of `scene` with the scene document `sceneId`. False,
// with the faults in the log and nothing replaced, when that document cannot be built.
bool ReplaceScene(Scene& scene, const std::string& sceneId);

}  // namespace km
