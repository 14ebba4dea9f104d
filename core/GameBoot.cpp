#include "core/GameBoot.h"

#include "engine/Content.h"
#include "engine/animation/AnimatorController.h"
#include "engine/physics/PhysicsLayers.h"

namespace km {

bool LoadGameContent(const std::filesystem::path& dataFolder, std::vector<std::string>& errors) {
    // Templates name their collision layers, so the layer table must be known first.
    auto layers = dataFolder / "content" / "physics" / "layers.json";
    if (std::filesystem::exists(layers) && !PhysicsLayers::LoadFile(layers, errors)) return false;
    auto library = std::make_shared<ContentLibrary>();
    if (!library->LoadFolder(dataFolder / "content", errors)) return false;
    // Animation documents are read when an animator wakes; checking them here lets a broken
    // controller stop start-up like a broken template does.
    if (!AnimatorController::ValidateContent(*library, errors)) return false;
    ContentLibrary::Set(std::move(library));
    return true;
}

bool BootScene(Scene& scene, std::string_view sceneId) {
    return ContentLibrary::Get().InstantiateScene(scene, sceneId);
}

}  // namespace km
