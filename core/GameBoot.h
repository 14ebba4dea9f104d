#pragma once
// Builds a scene from content. A scene document (content/scenes/NAME.json) lists what the
// scene starts with, in order, each entry written as a template's child is:
//   { "objects": [ { "template": "services" }, { "template": "battle/field", "position": [0, 0, 0]
//   } ] }
// Order matters: the services template comes first so the store has loaded the save before any
// other component reads a saved value. Scene documents are checked with the rest of the
// content when it loads (see engine/Content.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class Scene;

// The cache of the checked content that the build writes into the data folder.
inline constexpr const char* kContentCacheFile = "content.cache";

// How content/ is read: from the build's cache when it matches the files (checking them all
// when it does not), or every file read and checked whatever the cache says.
enum class ContentSource { CacheWhenFresh, CheckEveryFile };

// Loads content/ of the built data folder into the global content library.
bool LoadGameContent(const std::filesystem::path& dataFolder, std::vector<std::string>& errors,
                     ContentSource source = ContentSource::CacheWhenFresh);
// Checks content/ of the data folder as a start without a cache does and, when it has no
// faults, writes the cache beside it. False with the faults (or why the cache could not be
// written) in `errors`, and no cache left behind.
bool BuildContentCache(const std::filesystem::path& dataFolder, std::vector<std::string>& errors);
// Instantiates the scene document `sceneId` ("scenes/game"). False, with a log line per fault
// and nothing built, when the document is missing or has faults.
bool BootScene(Scene& scene, std::string_view sceneId);

}  // namespace km
