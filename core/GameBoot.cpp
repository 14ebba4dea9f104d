#include "core/GameBoot.h"

#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/Scene.h"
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
    const ContentLibrary& content = ContentLibrary::Get();
    const nlohmann::json* doc = content.Document(sceneId);
    if (!doc || !doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
        Log::Error("scene '" + std::string(sceneId) + "' not found in content (or has no \"objects\" list)");
        return false;
    }
    bool ok = true;
    for (const auto& entry : (*doc)["objects"]) {
        std::string id = entry.is_string() ? entry.get<std::string>() : entry.value("template", std::string());
        Vector3 position{};
        if (entry.is_object() && entry.contains("position") && entry["position"].is_array() &&
            entry["position"].size() == 3) {
            position = {entry["position"][0].get<float>(), entry["position"][1].get<float>(),
                        entry["position"][2].get<float>()};
        }
        if (!content.HasTemplate(id)) {
            Log::Error("scene '" + std::string(sceneId) + "' names unknown template '" + id + "'");
            ok = false;
            continue;
        }
        content.Instantiate(scene, id, position, {}, nullptr);
    }
    return ok;
}

}  // namespace km
