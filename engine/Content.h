#pragma once
// Content: the JSON templates under content/templates/ and the other documents of content/.
//
// A template file is one object tree:
//   { "name": "Knight", "layer": "Hero", "position": [0, 0, 0], "rotation": [0, 0, 0],
//     "scale": [1, 1, 1], "active": true,
//     "components": [ { "type": "Entity", "speed": 2.5, "weapon": "Body/HandR/Sword" } ],
//     "children": [ { ... }, { "template": "weapons/sword", "name": "Sword" } ] }
// Its id is its path below content/templates/ without ".json" ("heroes/knight"). References
// inside a template are paths from the template's root object, which may also name the
// component meant ("Body/HandR:Weapon"). Every template is built once
// in a scratch scene when loaded, so bad content stops start-up with one message per fault
// naming the file, the path inside it and the value, and never half-loads.
//
// A child that uses another template may set any field of the tree that template builds,
// by property path (see PropertyPath.h); only what differs from the nested template is
// written:
//   { "template": "ui/button", "name": "Buy", "scale": 1.2,
//     "overrides": { "Label:Text.text": "Buy", "Icon:Image.sprite": "ui/coin",
//                    ":RectTransform.offsetMax.x": 160, "Icon:GameObject.active": false } }
// Paths start at the nested template's root, and so do references written in override values.
// A template that nests one that nests another can reach down through both; the outer
// value wins.
//
// A scene document (content/scenes/NAME.json, id "scenes/NAME") lists what a scene starts
// with, in order, each entry written as a template's child is (a text is short for
// { "template": ... }):
//   { "objects": [ "services", { "template": "battle/field", "position": [0, 2, 0] } ] }
// Scene documents are validated with the templates, and a scene whose document has faults
// is not built at all.
//
// Parsing and checking every document is most of a start, and the build can do it once: a
// folder that loaded without faults is written to one cache file (WriteCache) with what each
// of its files was, and a start that finds every file as it was then takes the documents from
// the cache unchecked (LoadCache). Anything else (a file edited, added or removed, a cache
// written by a game with other components, a damaged cache) is said in one log line, and the
// folder is loaded and checked as before.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"

namespace km {

class Scene;

class ComponentRegistry {
public:
    struct Entry {
        std::function<std::unique_ptr<Component>()> create;
        UpdateGroup group;
    };
    template <class T>
    static bool Register(std::string name) {
        Component::NoteHooks(typeid(T), Component::HooksOf<T>());
        Map()[std::move(name)] = {[] { return std::make_unique<T>(); }, T::kUpdateGroup};
        return true;
    }
    static const Entry* Find(std::string_view name);
    static std::vector<std::string> Names();

private:
    static std::map<std::string, Entry, std::less<>>& Map();
};

// Inside a component class: names it for content.
#define KM_COMPONENT(Type)                       \
    std::string_view TypeName() const override { \
        return #Type;                            \
    }
// In the component's .cpp: registers it (the game and engine libraries are linked whole, so
// registration in an otherwise unreferenced file still runs).
#define KM_REGISTER_COMPONENT(Type) \
    static const bool kRegistered_##Type = ::km::ComponentRegistry::Register<Type>(#Type)
#define KM_REGISTER_RECORD(Base, Type)                                                         \
    static const bool kRegisteredRecord_##Type =                                               \
        (::km::RecordRegistry<Base>::Register(#Type, [] { return std::make_unique<Type>(); }), \
         true)

// Collision and culling layers by name; content may use either the name or the number.
namespace Layers {
void Define(std::string name, int index);
int FromName(std::string_view name);  // -1 when unknown
std::string_view NameOf(int index);
}  // namespace Layers

class ContentLibrary {
public:
    // The library the running game loaded; tests may install their own.
    static ContentLibrary& Get();
    static void Set(std::shared_ptr<ContentLibrary> library);

    // Loads every template under `root`/templates and every other .json document under
    // `root`. Returns false with one message per fault; the library is unchanged then.
    bool LoadFolder(const std::filesystem::path& root, std::vector<std::string>& errors);
    // Takes the documents of `root` from `cacheFile` when the cache was written from exactly
    // the files under `root` now, by a game with the same components. Otherwise logs one line
    // saying why (no cache, which file changed, damaged) and returns false; the library is
    // unchanged then, and the caller loads the folder.
    bool LoadCache(const std::filesystem::path& root, const std::filesystem::path& cacheFile);
    // Writes the folder the last successful LoadFolder read, with the size, modification time
    // and a hash of each file as it was read, to `cacheFile` (whole or not at all). False with
    // a message when the library did not come from LoadFolder or the file cannot be written.
    bool WriteCache(const std::filesystem::path& cacheFile, std::string& error) const;
    // A file a folder load read, as it was when read.
    struct SourceFile {
        std::string path;  // below the root, with '/'
        uint64_t size = 0;
        int64_t modified = 0;  // nanoseconds since the file clock's epoch
        uint64_t hash = 0;     // of its bytes
    };
    // Adds one template from text (tests and tools); false with messages on faults.
    bool AddTemplate(std::string id, const nlohmann::json& tree, std::vector<std::string>& errors,
                     std::string fileLabel = {});

    // Checks for documents that are not templates (wave lists, controllers), run whenever a
    // folder loads: every document whose id starts with `prefix` is handed to `check`, which
    // adds one message per fault. Registered by the module that reads those documents.
    using DocumentCheck =
        std::function<void(const ContentLibrary& library, const std::string& id,
                           const nlohmann::json& doc, std::vector<std::string>& errors)>;
    static bool RegisterDocumentCheck(std::string prefix, DocumentCheck check);

    bool HasTemplate(std::string_view id) const;
    std::vector<std::string> TemplateIds() const;
    // Other documents by their path below the content root without ".json" ("waves/forest").
    const nlohmann::json* Document(std::string_view id) const;
    void AddDocument(std::string id, nlohmann::json doc) {
        checkedScenes_.erase(id);
        sources_.reset();
        documents_[std::move(id)] = std::move(doc);
    }
    const std::filesystem::path& Root() const { return root_; }

    // Checks the scene document `id` ("scenes/game") as loading does: one message per fault.
    bool CheckScene(std::string_view id, std::vector<std::string>& errors) const;
    // Builds the scene document's entries in order into `scene`, each awake before the next is
    // built (the store loads its save before anything after it reads a saved value). A missing
    // document or one with faults logs every fault and builds nothing: false.
    bool InstantiateScene(Scene& scene, std::string_view id) const;

    // `instance` written back as a use of template `id`, the way content writes one: its
    // "template", the name, layer, active flag and transform only where they differ from the
    // template's, and "overrides" for every other difference (see DiffProperties for what
    // cannot be said, listed in `unexpressed`). Null for an unknown id.
    nlohmann::json WriteNested(GameObject& instance, std::string_view id,
                               std::vector<std::string>* unexpressed = nullptr) const;

    // Builds the template under `parent` (world position and rotation given). Unknown ids log
    // an error and return nullptr.
    GameObject* Instantiate(std::string_view id, Vector3 position = {}, Quaternion rotation = {},
                            GameObject* parent = nullptr) const;
    GameObject* Instantiate(Scene& scene, std::string_view id, Vector3 position,
                            Quaternion rotation, GameObject* parent) const;

private:
    struct Template {
        nlohmann::json tree;
        std::string file;
    };
    friend struct TemplateBuilder;
    // Files a document by its id, its path below the root without ".json": one under
    // "templates/" is a template, anything else a document.
    void AddParsed(const std::string& id, nlohmann::json doc);
    std::map<std::string, Template, std::less<>> templates_;
    std::map<std::string, nlohmann::json, std::less<>> documents_;
    // Scene documents that passed the check when the folder loaded, so booting them does not
    // build every entry twice.
    std::set<std::string, std::less<>> checkedScenes_;
    std::filesystem::path root_;
    // Every file of the folder load; none for a library built or changed any other way, which
    // no cache may then be written from.
    std::optional<std::vector<SourceFile>> sources_;
};

// Copies a live object tree, fields and all, through the components' field declarations.
GameObject* Clone(const GameObject& original, GameObject* parent = nullptr);

// Reads a JSON file with a message naming the file, line and column on a syntax error.
bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

}  // namespace km
