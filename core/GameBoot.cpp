#include "core/GameBoot.h"

#include "engine/Content.h"
#include "engine/animation/AnimatorController.h"
#include "engine/physics/PhysicsLayers.h"

namespace km {

namespace {
std::shared_ptr<ContentLibrary> LoadAndCheck(const std::filesystem::path& dataFolder,
                                             std::vector<std::string>& errors,
                                             ContentSource source) {
    // Templates name their collision layers, so the layer table must be known first.
    auto layers = dataFolder / "content" / "physics" / "layers.json";
    if (std::filesystem::exists(layers) && !PhysicsLayers::LoadFile(layers, errors)) return nullptr;
    auto library = std::make_shared<ContentLibrary>();
    // The cache was written only from content that passed every check below.
    if (source == ContentSource::CacheWhenFresh &&
        library->LoadCache(dataFolder / "content", dataFolder / kContentCacheFile))
        return library;
    if (!library->LoadFolder(dataFolder / "content", errors)) return nullptr;
    // Animation documents are read when an animator wakes; checking them here lets a broken
    // controller stop start-up like a broken template does.
    if (!AnimatorController::ValidateContent(*library, errors)) return nullptr;
    return library;
}
}  // namespace

bool LoadGameContent(const std::filesystem::path& dataFolder, std::vector<std::string>& errors,
                     ContentSource source) {
    auto library = LoadAndCheck(dataFolder, errors, source);
    if (!library) return false;
    ContentLibrary::Set(std::move(library));
    return true;
}

bool BuildContentCache(const std::filesystem::path& dataFolder, std::vector<std::string>& errors) {
    const auto cacheFile = dataFolder / kContentCacheFile;
    // An old cache must not outlive content that no longer passes.
    std::error_code ec;
    std::filesystem::remove(cacheFile, ec);
    auto library = LoadAndCheck(dataFolder, errors, ContentSource::CheckEveryFile);
    if (!library) return false;
    std::string error;
    if (library->WriteCache(cacheFile, error)) return true;
    errors.push_back(error);
    return false;
}

bool BootScene(Scene& scene, std::string_view sceneId) {
    return ContentLibrary::Get().InstantiateScene(scene, sceneId);
}

}  // namespace km
