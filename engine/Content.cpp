/*
 * Turns JSON files into live GameObject trees and keeps the library of templates and documents
 * they come from. LoadFolder or LoadCache fills a fresh library and replaces the current one only
 * on success; both the checks and the real builds then run through TemplateBuilder, the checks in
 * a scratch scene where nothing wakes. Faults are collected as strings in a shared error list, and
 * callers tell success by whether that list grew. WriteCache saves what LoadFolder accepted, so a
 * later LoadCache can skip the checks. WriteNested and Clone go the other way, from live objects
 * to JSON that the same builder reads.
 */
#include "engine/Content.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/JsonFields.h"
#include "engine/Log.h"
#include "engine/PropertyPath.h"
#include "engine/Scene.h"

namespace km {

using nlohmann::json;
namespace fs = std::filesystem;

// ---------------- registries ----------------

std::map<std::string, ComponentRegistry::Entry, std::less<>>& ComponentRegistry::Map() {
    // Built on first call, so a registration made while other globals are being initialised finds
    // a live map whatever the order of the source files.
    static std::map<std::string, Entry, std::less<>> m;
    return m;
}

// The entry stays at its address while other types are registered, because map nodes do not move.
// Null means the type is unknown.
const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    auto& m = Map();
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (auto& [k, _] : Map()) names.push_back(k);
    return names;
}

namespace Layers {
namespace {
// The table has 32 slots, and an empty name marks a layer that nobody has defined. Define may
// rename any slot, including the two filled in here.
std::vector<std::string>& Table() {
    static std::vector<std::string> t = [] {
        std::vector<std::string> v(32);
        v[0] = "Default";
        v[5] = "UI";
        return v;
    }();
    return t;
}
}  // namespace
// An index outside 0 to 31 is ignored without a message, and defining a slot twice keeps the later
// name.
void Define(std::string name, int index) {
    if (index >= 0 && index < 32) Table()[index] = std::move(name);
}
// When two layers share a name the lower index wins. Empty slots are skipped, so an empty name
// gives -1 instead of the first undefined layer.
int FromName(std::string_view name) {
    auto& t = Table();
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i].empty() && t[i] == name) return static_cast<int>(i);
    return -1;
}
// The view points into the table, so it holds only until that slot is defined again.
std::string_view NameOf(int index) {
    return index >= 0 && index < 32 ? std::string_view(Table()[index]) : "";
}
}  // namespace Layers

// ---------------- files ----------------

namespace {
// Read in binary so that the parser's byte offsets and the content hash both refer to the bytes on
// disk. An empty file counts as read and gives an empty text: inserting nothing marks the string
// stream as failed, not the file stream tested at the end.
bool ReadWholeFile(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    text = std::move(ss).str();
    return !in.bad();
}

// `text` of `file` parsed, or a message naming the file, line and column.
bool ParseJsonText(const fs::path& file, const std::string& text, json& out, std::string& error) {
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        // Turn the byte offset into a line and column a designer can go to.
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        error = file.string() + ":" + std::to_string(line) + ":" + std::to_string(col) +
                ": not valid JSON (" + e.what() + ")";
        return false;
    }
    return true;
}
}  // namespace

// The error text is written only when the result is false; it is assigned, not appended, unlike
// the error lists used below.
bool ReadJsonFile(const fs::path& file, json& out, std::string& error) {
    std::string text;
    if (!ReadWholeFile(file, text)) {
        error = file.string() + ": cannot be read";
        return false;
    }
    return ParseJsonText(file, text, out, error);
}

// ---------------- building ----------------

struct TemplateBuilder {
    const ContentLibrary& library;
    Scene& scene;
    // Faults are appended here and building goes on where it can, so one pass reports many of
    // them. The caller compares the size before and after, since a non-null object does not mean
    // that there were no faults.
    std::vector<std::string>& errors;
    // Counts templates nested in templates, not children in objects, and must be back at its old
    // value whenever BuildNested returns.
    int depth = 0;

    static constexpr int kMaxDepth = 16;

    // Builds one whole tree and only then resolves the references its components queued, because a
    // field may point to an object that comes later in the file. Each nested template passes
    // through here with its own list and its own root, so its references are settled before the
    // outer node applies overrides. An unresolved reference is reported, but the tree is still
    // returned.
    GameObject* BuildTemplate(const json& tree, const std::string& file, GameObject* parent,
                              const std::string& basePath = {}) {
        std::vector<PendingReference> refs;
        GameObject* root = BuildNode(tree, file, basePath, parent, refs);
        if (!root) return nullptr;
        std::string error;
        for (auto& r : refs)
            if (!ResolveReference(*root, r, "template", error))
                errors.push_back(r.where + ": " + error);
        return root;
    }

    // Starts from the values the object already has, so that a nested template whose user writes
    // only a rotation keeps its position. The scale is different: once the key is present it
    // starts from one on each axis.
    void ReadTransform(JsonFieldReader& reader, GameObject* g) {
        Vector3 position = g->transform().localPosition();
        reader.Field("position", position);
        g->transform().SetLocalPosition(position);
        // Only a written rotation is set: a nested template moved by its user keeps its own
        // rotation exactly, which a trip through Euler angles would not.
        if (reader.Enter("rotation")) {
            Vector3 rotation = g->transform().localRotation().EulerAngles();
            reader.Value(rotation);
            g->transform().SetLocalRotation(Quaternion::Euler(rotation));
            reader.Leave();
        }
        if (reader.Enter("scale")) {
            // A single number is a uniform scale; a list scales each axis.
            Vector3 scale{1, 1, 1};
            if (reader.Current().is_number()) {
                float uniform = 1;
                reader.Value(uniform);
                scale = {uniform, uniform, uniform};
            } else {
                reader.Value(scale);
            }
            g->transform().SetLocalScale(scale);
            reader.Leave();
        }
    }

    // Builds a node, its components and then its children, depth first. Null comes back only for a
    // node that is not an object or for a nested template that could not be built; other faults
    // are recorded and the object is still made.
    GameObject* BuildNode(const json& node, const std::string& file, const std::string& path,
                          GameObject* parent, std::vector<PendingReference>& refs) {
        if (!node.is_object()) {
            errors.push_back(file + ": " + (path.empty() ? "(root)" : path) +
                             ": expected an object");
            return nullptr;
        }
        JsonFieldReader reader(node, file, path, errors, nullptr, nullptr);
        // A node that names a template takes its content from there: the component and child lists
        // below are not read for it, and changes to the inner objects go through its overrides.
        if (node.contains("template")) return BuildNested(node, file, path, parent, reader);

        std::string name = "Object";
        reader.Field("name", name);
        GameObject* g = scene.CreateObject(name, parent);
        ReadLayer(reader, g);
        ReadTransform(reader, g);
        bool active = true;
        reader.Field("active", active);

        if (reader.Enter("components")) {
            size_t n = reader.BeginArray(0);
            const json& components = reader.Current();
            for (size_t i = 0; i < n; ++i) {
                const json& c = components[i];
                // The path leads a designer to the entry: the first component of the node at
                // children[2] is reported as children[2].components[0], and that of the root as
                // components[0].
                std::string cpath =
                    (path.empty() ? "" : path + ".") + "components[" + std::to_string(i) + "]";
                BuildComponent(c, file, cpath, g, refs);
            }
            reader.Leave();
        }
        if (reader.Enter("children")) {
            size_t n = reader.BeginArray(0);
            const json& children = reader.Current();
            for (size_t i = 0; i < n; ++i) {
                std::string cpath =
                    (path.empty() ? "" : path + ".") + "children[" + std::to_string(i) + "]";
                // The result may be null; the faulty child is then left out and its siblings are
                // still built.
                BuildNode(children[i], file, cpath, g, refs);
            }
            reader.Leave();
        }
        reader.CheckUnknownKeys();
        if (!active) g->SetActive(false);
        return g;
    }

    // Accepts a defined layer name or a number from 0 to 31. A bad value is reported and the
    // object goes on layer 0, so SetLayer is not given an index outside the table.
    void ReadLayer(JsonFieldReader& reader, GameObject* g) {
        if (!reader.Enter("layer")) return;
        int layer = 0;
        if (reader.Current().is_string()) {
            std::string name;
            reader.Value(name);
            layer = Layers::FromName(name);
            if (layer < 0) {
                reader.Error("unknown layer '" + name + "'");
                layer = 0;
            }
        } else {
            reader.Value(layer);
            if (layer < 0 || layer > 31) {
                reader.Error("layer must be 0 to 31");
                layer = 0;
            }
        }
        g->SetLayer(layer);
        reader.Leave();
    }

    // Creates the component, fills its fields through Visit, and attaches it last. A Visit
    // override therefore runs here before the component has been added to its object and must not
    // rely on gameObject() or transform(), although WriteTree calls the same Visit on attached
    // components.
    void BuildComponent(const json& c, const std::string& file, const std::string& cpath,
                        GameObject* g, std::vector<PendingReference>& refs) {
        // For a value that is not an object, the end iterator stands in for a failed search, so
        // one test covers a wrong shape, a missing type and a type that is not text.
        const auto typeAt = c.is_object() ? c.find("type") : c.end();
        if (typeAt == c.end() || !typeAt->is_string()) {
            errors.push_back(file + ": " + cpath + ": a component needs a \"type\"");
            return;
        }
        const std::string& type = typeAt->get_ref<const std::string&>();
        const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
        if (!entry) {
            errors.push_back(file + ": " + cpath + ": unknown component type '" + type + "'");
            return;
        }
        std::unique_ptr<Component> comp = entry->create();
        // The list of pending references and the future owner go to this reader, unlike the node's
        // reader, which gets null for both: the references that BuildTemplate settles come from
        // component fields.
        JsonFieldReader reader(c, file, cpath + "(" + type + ")", errors, &refs, g);
        reader.SetTemplateLookup([this](std::string_view id) { return library.HasTemplate(id); });
        reader.BeginStruct();
        comp->Visit(reader);
        reader.EndStruct();
        g->AddComponent(std::move(comp), entry->group);
    }

    // Builds the named template first and then lays the node's own keys over the result: name,
    // layer, transform, overrides and at the end the active state. Every key is optional apart
    // from the template id.
    GameObject* BuildNested(const json& node, const std::string& file, const std::string& path,
                            GameObject* parent, JsonFieldReader& reader) {
        std::string id;
        reader.Field("template", id);
        const auto it = library.templates_.find(id);
        if (it == library.templates_.end()) {
            reader.Error("unknown template '" + id + "'");
            return nullptr;
        }
        // Stops a template that contains itself, directly or through others. Levels 1 to 16 are
        // built; the seventeenth raises the depth to 17, is reported and returns null, and each
        // return path lowers the count again.
        if (++depth > kMaxDepth) {
            reader.Error("templates nest too deep (a template that contains itself?)");
            --depth;
            return nullptr;
        }
        // No base path is passed, so faults inside the template are reported with the template's
        // own file and paths, not with those of the node that uses it.
        GameObject* g = BuildTemplate(it->second.tree, it->second.file, parent);
        --depth;
        if (!g) return nullptr;
        std::string name = g->name();
        reader.Field("name", name);
        g->SetName(name);
        if (node.contains("layer")) ReadLayer(reader, g);
        if (node.contains("position") || node.contains("rotation") || node.contains("scale"))
            ReadTransform(reader, g);
        if (reader.Enter("overrides")) {
            ApplyOverrides(reader.Current(), file, (path.empty() ? "" : path + ".") + "overrides",
                           id, g);
            reader.Leave();
        }
        // Read after the overrides, so an active state set by one of them is the starting value
        // and stands unless the node has its own active key.
        bool active = g->activeSelf();
        reader.Field("active", active);
        reader.CheckUnknownKeys();
        g->SetActive(active);
        return g;
    }

    // "Path:Component.field": value pairs, set on the tree the nested template just built.
    // Every path is parsed before any is applied, and renames go last, so each path names
    // objects as the nested template names them whatever the order of the keys.
    void ApplyOverrides(const json& overrides, const std::string& file, const std::string& where,
                        const std::string& templateId, GameObject* g) {
        if (!overrides.is_object()) {
            errors.push_back(file + ": " + where +
                             ": expected an object of \"Object/Path:Component.field\": value");
            return;
        }
        struct Override {
            PropertyPath path;
            const json* value;
            std::string where;
        };
        std::vector<Override> list;
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            if (!it.key().empty() && it.key()[0] == '#') continue;  // a note for designers
            std::string at = where + "[\"" + it.key() + "\"]";
            std::string reason;
            auto path = PropertyPath::Parse(it.key(), &reason);
            if (!path) {
                errors.push_back(file + ": " + at + ": not a property path: " + reason);
                continue;
            }
            // The value is kept as a pointer into the overrides object, which outlives this list;
            // nothing may change that object until the loop below has finished.
            list.push_back({std::move(*path), &*it, std::move(at)});
        }
        // The JSON object hands out its keys sorted, so A:GameObject.name comes before
        // A:Transform.position. Renaming A to B at once would leave the second path with no A to
        // find. The partition is stable, so within each half the sorted order remains.
        std::stable_partition(list.begin(), list.end(), [](const Override& o) {
            return !(o.path.component == "GameObject" && o.path.field.front().name == "name");
        });
        for (const Override& o : list) {
            PropertySource source{file, o.where, "template '" + templateId + "'",
                                  [this](std::string_view id) { return library.HasTemplate(id); }};
            WriteProperty(*g, o.path, *o.value, source, errors);
        }
    }
};

// ---------------- library ----------------

namespace {
std::shared_ptr<ContentLibrary>& Current() {
    static std::shared_ptr<ContentLibrary> lib = std::make_shared<ContentLibrary>();
    return lib;
}
}  // namespace

// There is an empty library before the first Set, so the reference can be taken at any time. It
// should not be kept across a Set, which may release the library it refers to.
ContentLibrary& ContentLibrary::Get() {
    return *Current();
}
// Null puts an empty library in place, which keeps the pointer behind Get from ever being null.
void ContentLibrary::Set(std::shared_ptr<ContentLibrary> library) {
    Current() = library ? std::move(library) : std::make_shared<ContentLibrary>();
}

namespace {
std::vector<std::pair<std::string, ContentLibrary::DocumentCheck>>& DocumentChecks() {
    static std::vector<std::pair<std::string, ContentLibrary::DocumentCheck>> checks;
    return checks;
}
}  // namespace

// The constant result lets the initialiser of a global make the call. Checks stay for the life of
// the program and run in the order they were registered; registering one twice runs it twice.
bool ContentLibrary::RegisterDocumentCheck(std::string prefix, DocumentCheck check) {
    DocumentChecks().emplace_back(std::move(prefix), std::move(check));
    return true;
}

bool ContentLibrary::HasTemplate(std::string_view id) const {
    return templates_.find(id) != templates_.end();
}

std::vector<std::string> ContentLibrary::TemplateIds() const {
    std::vector<std::string> ids;
    for (auto& [k, _] : templates_) ids.push_back(k);
    return ids;
}

// The pointer leads into this library's own map and ends with it, or when a load replaces the
// contents.
const json* ContentLibrary::Document(std::string_view id) const {
    auto it = documents_.find(id);
    return it == documents_.end() ? nullptr : &it->second;
}

// Adds or replaces one template, provided it builds without faults in a scratch scene. On failure
// the earlier template of that id is put back, or the id is removed if there was none, and the
// faults stay in the error list.
bool ContentLibrary::AddTemplate(std::string id, const json& tree, std::vector<std::string>& errors,
                                 std::string fileLabel) {
    if (fileLabel.empty()) fileLabel = id;
    // From here on the library no longer stands for a content folder, so WriteCache refuses it.
    // This holds even if the new template is turned down below.
    sources_.reset();
    auto previous = templates_.find(id);
    std::optional<Template> old;
    if (previous != templates_.end()) old = previous->second;
    // Stored before the trial build, because the builder looks nested ids up in this library. A
    // template that names itself is then found and stopped by the depth limit.
    templates_[id] = {tree, fileLabel};
    size_t before = errors.size();
    {
        Scene scratch;
        scratch.SuspendAwake();  // nothing in a validation build ever wakes up
        TemplateBuilder builder{*this, scratch, errors};
        builder.BuildTemplate(tree, fileLabel, nullptr);
    }
    if (errors.size() == before) return true;
    if (old)
        templates_[id] = *old;
    else
        templates_.erase(id);
    return false;
}

// ---------------- scene documents ----------------

namespace {
// Documents whose id begins with this are built once as a check during LoadFolder; others get only
// the registered document checks.
constexpr std::string_view kScenePrefix = "scenes/";

// Calls `each` with every entry of a scene document as a node, after checking the document's
// own shape. An entry that is a text stands for { "template": text }.
void ForEachSceneEntry(const json& doc, const std::string& file, std::vector<std::string>& errors,
                       const std::function<void(const json& node, const std::string& path)>& each) {
    if (!doc.is_object()) {
        errors.push_back(file + ": (root): expected an object with an \"objects\" list");
        return;
    }
    JsonFieldReader reader(doc, file, "", errors, nullptr, nullptr);
    if (!reader.Enter("objects")) {
        errors.push_back(file + ": (root): no \"objects\" list");
        return;
    }
    size_t n = reader.BeginArray(0);
    reader.Leave();
    // The list has been left by now, so this looks at the document's own keys and reports those
    // beside the objects list that nobody read.
    reader.CheckUnknownKeys();
    for (size_t i = 0; i < n; ++i) {
        const json& entry = doc["objects"][i];
        std::string path = "objects[" + std::to_string(i) + "]";
        if (entry.is_string())
            each(json{{"template", entry}}, path);
        else
            each(entry, path);
    }
}
}  // namespace

// Builds each entry in a scratch scene of its own. Since an entry is a tree of its own with its
// own root for references, one entry cannot lean on objects of another, either here or in
// InstantiateScene.
bool ContentLibrary::CheckScene(std::string_view id, std::vector<std::string>& errors) const {
    std::string file = std::string(id) + ".json";
    const json* doc = Document(id);
    if (!doc) {
        errors.push_back(file + ": no such scene document");
        return false;
    }
    size_t before = errors.size();
    ForEachSceneEntry(*doc, file, errors, [&](const json& node, const std::string& path) {
        Scene scratch;
        scratch.SuspendAwake();
        TemplateBuilder builder{*this, scratch, errors};
        builder.BuildTemplate(node, file, nullptr, path);
    });
    return errors.size() == before;
}

// A scene that passed at load is built directly. Another one is checked first on every call, since
// the result is not remembered, and if it has faults nothing is added to the scene.
bool ContentLibrary::InstantiateScene(Scene& scene, std::string_view id) const {
    std::vector<std::string> errors;
    if (checkedScenes_.find(id) == checkedScenes_.end() && !CheckScene(id, errors)) {
        for (auto& e : errors) Log::Error(e);
        Log::Error("scene '" + std::string(id) + "' not built: its document has faults");
        return false;
    }
    std::string file = std::string(id) + ".json";
    ForEachSceneEntry(*Document(id), file, errors, [&](const json& node, const std::string& path) {
        // Waking is held back for one entry at a time and released before the next one is built,
        // so objects of an earlier entry do not wait for the whole document.
        scene.SuspendAwake();
        TemplateBuilder builder{*this, scene, errors};
        builder.BuildTemplate(node, file, nullptr, path);
        scene.ResumeAwake();
    });
    for (auto& e : errors) Log::Error(e);  // checked before, so only a programming error gets here
    return errors.empty();
}

// ---------------- folders ----------------

namespace {
constexpr std::string_view kTemplatePrefix = "templates/";

// The .json files under `root`, by their paths below it (with '/'), sorted; `ec` says why the
// list may be short.
std::vector<std::string> JsonFilesUnder(const fs::path& root, std::error_code& ec) {
    std::vector<std::string> files;
    // An error ends the walk and leaves the files found so far, so the caller has to look at the
    // error code before treating the list as complete.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            files.push_back(it->path().lexically_relative(root).generic_string());
    // CompareSources walks this list in step with the one stored in a cache, so the order must be
    // the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// The path must end in .json, which holds for the names JsonFilesUnder gives:
// templates/ui/hud.json becomes templates/ui/hud.
std::string IdOf(const std::string& relativePath) {
    return relativePath.substr(0, relativePath.size() - 5);  // without ".json"
}

// Size and modification time; false when the file is gone.
bool StatFile(const fs::path& file, uint64_t& size, int64_t& modified) {
    std::error_code ec;
    size = fs::file_size(file, ec);
    if (ec) return false;
    auto time = fs::last_write_time(file, ec);
    if (ec) return false;
    // Nanoseconds since the file clock's own epoch, which need not be 1970 and may make the number
    // negative. It is meant to be compared for equality, not shown as a date.
    modified =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return true;
}

// 64-bit FNV-1a: enough to tell an edited file or a damaged cache from the one written, and
// quick on the few hundred kilobytes a start hashes.
uint64_t HashBytes(std::string_view bytes) {
    // Bytes are taken as unsigned, so those above 127 hash alike on every platform. The values are
    // stored in cache files; any change to this function makes existing caches fail their hash.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

// Sorts a parsed file by its id: templates/ui/hud becomes the template ui/hud, labelled
// templates/ui/hud.json for messages, while an id such as scenes/main is kept whole as a document.
void ContentLibrary::AddParsed(const std::string& id, json doc) {
    if (id.rfind(kTemplatePrefix, 0) == 0)
        templates_[id.substr(kTemplatePrefix.size())] = {std::move(doc), id + ".json"};
    else
        documents_[id] = std::move(doc);
}

// Loads everything into a separate library and moves it over this one only when no fault was
// found, so a failed load leaves the current content in use. Unreadable or malformed files are
// skipped after being reported, and the rest is still checked.
bool ContentLibrary::LoadFolder(const fs::path& root, std::vector<std::string>& errors) {
    size_t before = errors.size();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        errors.push_back(root.string() + ": content folder not found");
        return false;
    }
    ContentLibrary loaded;
    loaded.root_ = root;
    // An engaged list, even an empty one, marks the library as coming from a folder; WriteCache
    // depends on it.
    loaded.sources_.emplace();
    std::vector<std::string> files = JsonFilesUnder(root, ec);
    // Counts as a fault like any other: the files that were found are still checked, but the load
    // as a whole fails.
    if (ec) errors.push_back(root.string() + ": cannot list every file: " + ec.message());
    for (auto& rel : files) {
        fs::path f = root / rel;
        // Stated before it is read: a file changed in between then looks changed to a cache.
        SourceFile source{rel};
        std::string text;
        if (!StatFile(f, source.size, source.modified) || !ReadWholeFile(f, text)) {
            errors.push_back(f.string() + ": cannot be read");
            continue;
        }
        source.hash = HashBytes(text);
        json doc;
        std::string err;
        if (!ParseJsonText(f, text, doc, err)) {
            errors.push_back(err);
            continue;
        }
        loaded.AddParsed(IdOf(rel), std::move(doc));
        loaded.sources_->push_back(std::move(source));
    }
    // Validate every template only once all are known, so they may nest in any order.
    for (auto& [id, t] : loaded.templates_) {
        Scene scratch;
        scratch.SuspendAwake();
        TemplateBuilder builder{loaded, scratch, errors};
        builder.BuildTemplate(t.tree, t.file, nullptr);
    }
    for (auto& [id, doc] : loaded.documents_)
        if (id.rfind(kScenePrefix, 0) == 0 && loaded.CheckScene(id, errors))
            loaded.checkedScenes_.insert(id);
    // Runs last and is given the library being loaded, not this one, so a check can look up any
    // template or document of the new content. A document whose id matches several prefixes goes
    // through each of those checks.
    for (auto& [prefix, check] : DocumentChecks())
        for (auto& [id, doc] : loaded.documents_)
            if (id.rfind(prefix, 0) == 0) check(loaded, id, doc, errors);
    if (errors.size() != before) {
        // A broken template is built again by every template and scene that uses it; its
        // faults are told once.
        std::set<std::string> seen;
        // Only faults added by this call are thinned out; what the caller already had in the list
        // is left alone. Of equal messages the first stays in its place.
        auto first = errors.begin() + static_cast<std::ptrdiff_t>(before);
        errors.erase(std::remove_if(first, errors.end(),
                                    [&](const std::string& e) { return !seen.insert(e).second; }),
                     errors.end());
        return false;
    }
    *this = std::move(loaded);
    return true;
}

// ---------------- the cache ----------------
//
// The file: a line naming the format, the hash of the rest as 8 bytes (little end first), and
// the rest in MessagePack: { "checker": { "components": [...], "checks": [...] } of the game
// that checked the content, "files": [[path, size, modified, hash], ...],
// "documents": { id: document, ... } }.

namespace {
constexpr std::string_view kCacheMagic = "kettlemark content cache 1\n";
// The first line takes 27 bytes and the hash 8, so the packed body begins at offset 35.
constexpr size_t kCacheHeader = kCacheMagic.size() + 8;

// What the checks of a folder load depend on besides the files: the component types the game
// has and the document checks it runs. A cache stands for a game that has every component the
// cache's checking game had (a test's or a tool's extra ones change nothing) and runs no check
// that one did not.
json CheckingGame() {
    // Records component names and check prefixes only. A check that changes its rules under the
    // same prefix looks the same here and does not make a cache stale.
    json checks = json::array();
    for (auto& [prefix, check] : DocumentChecks()) checks.push_back(prefix);
    return {{"components", ComponentRegistry::Names()}, {"checks", std::move(checks)}};
}

// Empty when a cache checked by `checker` stands for this game, else why not.
std::string CheckedByOtherGame(const json& checker) {
    // A missing or misshapen list reads as empty. The two tests below run in opposite directions:
    // a cache checked with components A and B serves a game with A, B and C but not one with A
    // alone, while a cache that ran checks X and Y serves a game that runs only X.
    auto texts = [&](const char* key) {
        std::set<std::string> out;
        auto it = checker.find(key);
        if (it != checker.end() && it->is_array())
            for (auto& v : *it)
                if (v.is_string()) out.insert(v.get<std::string>());
        return out;
    };
    std::set<std::string> components = texts("components"), checks = texts("checks");
    for (auto& name : components)
        if (!ComponentRegistry::Find(name))
            return "it was checked with component type '" + name + "', which this game lacks";
    for (auto& [prefix, check] : DocumentChecks())
        if (!checks.count(prefix))
            return "it was checked without the check of the '" + prefix + "' documents";
    return {};
}

// The three verdicts other than Fresh all lead to a full folder load; they differ in that Damaged
// is logged as a warning and the others as information.
enum class CacheVerdict { Fresh, Missing, Stale, Damaged };

struct CacheRead {
    // Fresh is the default, so an empty result means that a step found nothing wrong.
    CacheVerdict verdict = CacheVerdict::Fresh;
    std::string why;
};

CacheRead Damaged(std::string why) {
    return {CacheVerdict::Damaged, std::move(why)};
}
CacheRead Stale(std::string why) {
    return {CacheVerdict::Stale, std::move(why)};
}

// The cache's body parsed, after its header and hash were checked.
CacheRead ParseCacheFile(const std::string& bytes, json& body) {
    // The length is tested first, so the eight hash bytes and the body can be taken without
    // running past the end.
    if (bytes.size() < kCacheHeader || bytes.compare(0, kCacheMagic.size(), kCacheMagic) != 0)
        return Damaged("not a content cache of this format");
    uint64_t stored = 0;
    // Byte i is shifted up by 8 times i, the reverse of the loop in WriteCache: the bytes 1, 2 and
    // six zeros give 1 + 2 * 256 = 513. Without the unsigned cast a byte above 127 would be
    // sign-extended and fill the higher bits.
    for (size_t i = 0; i < 8; ++i)
        stored |= uint64_t(static_cast<unsigned char>(bytes[kCacheMagic.size() + i])) << (8 * i);
    std::string_view rest(bytes.data() + kCacheHeader, bytes.size() - kCacheHeader);
    if (HashBytes(rest) != stored) return Damaged("its contents do not match their hash");
    // The two flags ask for the whole input to be used and for no exceptions; a failure comes back
    // as a discarded value, tested next. Each key is looked for before it is indexed, since
    // indexing a missing key would insert a null.
    body = json::from_msgpack(rest.begin(), rest.end(), true, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("checker") ||
        !body["checker"].is_object() || !body.contains("files") || !body["files"].is_array() ||
        !body.contains("documents") || !body["documents"].is_object())
        return Damaged("its contents are not what a content cache holds");
    return {};
}

// Whether the files under `root` are those the cache was written from: the same paths, and
// each of the same size and either the same modification time or the same bytes (a copy of
// the data folder keeps the bytes, not the times).
CacheRead CompareSources(const fs::path& root, const json& files,
                         std::vector<ContentLibrary::SourceFile>& sources) {
    std::error_code ec;
    std::vector<std::string> now = JsonFilesUnder(root, ec);
    if (ec) return Stale("the content folder cannot be listed (" + ec.message() + ")");
    size_t i = 0;
    // Both lists are sorted, so one index is enough to find the first difference. With a and c
    // cached and a, b, c in the folder, b is met where c is due and was added; with a, b, c cached
    // and only a and c present, c is met where b is due, so b was removed.
    for (const json& entry : files) {
        // The time is the one number that may be negative, so it is accepted as a signed or an
        // unsigned integer; size and hash must be unsigned.
        if (!entry.is_array() || entry.size() != 4 || !entry[0].is_string() ||
            !entry[1].is_number_unsigned() || !entry[2].is_number_integer() ||
            !entry[3].is_number_unsigned())
            return Damaged("a file entry is not [path, size, time, hash]");
        ContentLibrary::SourceFile source{entry[0].get<std::string>(), entry[1].get<uint64_t>(),
                                          entry[2].get<int64_t>(), entry[3].get<uint64_t>()};
        if (i >= now.size() || now[i] > source.path) return Stale(source.path + " was removed");
        if (now[i] < source.path) return Stale(now[i] + " was added");
        uint64_t size = 0;
        int64_t modified = 0;
        if (!StatFile(root / source.path, size, modified) || size != source.size)
            return Stale(source.path + " changed");
        // A file is read and hashed only when its time differs. If the bytes turn out equal, the
        // entry keeps the cached time, so a copied folder is hashed again at each start until a
        // new cache is written.
        if (modified != source.modified) {
            std::string text;
            if (!ReadWholeFile(root / source.path, text) || HashBytes(text) != source.hash)
                return Stale(source.path + " changed");
        }
        sources.push_back(std::move(source));
        ++i;
    }
    // Whatever remains after the last cached entry is new; the first such file is named.
    if (i < now.size()) return Stale(now[i] + " was added");
    return {};
}
}  // namespace

// Fills this library from the cache if the cache still stands for the folder and for this game. On
// false this library is unchanged, the reason has been logged, and the caller has to load the
// folder itself.
bool ContentLibrary::LoadCache(const fs::path& root, const fs::path& cacheFile) {
    ContentLibrary loaded;
    loaded.root_ = root;
    loaded.sources_.emplace();
    CacheRead read = [&]() -> CacheRead {
        std::string bytes;
        std::error_code ec;
        if (!fs::exists(cacheFile, ec)) return {CacheVerdict::Missing, "there is none"};
        if (!ReadWholeFile(cacheFile, bytes)) return Damaged("it cannot be read");
        json body;
        if (CacheRead parsed = ParseCacheFile(bytes, body); parsed.verdict != CacheVerdict::Fresh)
            return parsed;
        if (std::string other = CheckedByOtherGame(body["checker"]); !other.empty())
            return Stale(other);
        if (CacheRead same = CompareSources(root, body["files"], *loaded.sources_);
            same.verdict != CacheVerdict::Fresh)
            return same;
        json& documents = body["documents"];
        // Equal counts together with a document found for each source make the match one to one,
        // so a document that belongs to no file cannot slip in.
        if (documents.size() != loaded.sources_->size())
            return Damaged("its documents are not those of its files");
        for (const SourceFile& source : *loaded.sources_) {
            auto doc = documents.find(IdOf(source.path));
            if (doc == documents.end()) return Damaged("it has no document for " + source.path);
            loaded.AddParsed(IdOf(source.path), std::move(*doc));
        }
        return {};
    }();
    if (read.verdict != CacheVerdict::Fresh) {
        std::string line = "content cache " + cacheFile.string() + " not used: " + read.why +
                           "; every content file is read and checked";
        if (read.verdict == CacheVerdict::Damaged)
            Log::Warning(line);
        else
            Log::Info(line);
        return false;
    }
    // Written only from a folder that loaded without faults, so every scene passed its check.
    for (auto& [id, doc] : loaded.documents_)
        if (id.rfind(kScenePrefix, 0) == 0) loaded.checkedScenes_.insert(id);
    *this = std::move(loaded);
    return true;
}

// Writes the library as LoadFolder or LoadCache left it. One that was built by hand or changed by
// AddTemplate has no source list and is refused.
bool ContentLibrary::WriteCache(const fs::path& cacheFile, std::string& error) const {
    if (!sources_) {
        error = "the library was not loaded from a content folder as it stands";
        return false;
    }
    json files = json::array();
    for (const SourceFile& f : *sources_) files.push_back({f.path, f.size, f.modified, f.hash});
    json documents = json::object();
    // Puts back the prefix that AddParsed cut off, so that LoadCache finds each document under the
    // id made from its file path.
    for (auto& [id, t] : templates_) documents[std::string(kTemplatePrefix) + id] = t.tree;
    for (auto& [id, doc] : documents_) documents[id] = doc;
    json body = {{"checker", CheckingGame()},
                 {"files", std::move(files)},
                 {"documents", std::move(documents)}};
    std::vector<uint8_t> packed = json::to_msgpack(body);
    std::string bytes(kCacheMagic);
    uint64_t hash = HashBytes({reinterpret_cast<const char*>(packed.data()), packed.size()});
    for (size_t i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((hash >> (8 * i)) & 0xff));
    bytes.append(packed.begin(), packed.end());

    // Written beside and renamed over, so a build stopped half-way leaves the old cache or none.
    fs::path partial = cacheFile;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because buffered bytes may reach the disk only now; a full disk
        // then shows up as a failed stream and the partial file is removed.
        out.close();
        if (!out) {
            error = partial.string() + ": cannot be written";
            std::error_code ec;
            fs::remove(partial, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, cacheFile, ec);
    if (ec) {
        error = cacheFile.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

GameObject* ContentLibrary::Instantiate(std::string_view id, Vector3 position, Quaternion rotation,
                                        GameObject* parent) const {
    // A parent decides the scene, so the new object cannot end up in a different one; without a
    // parent the active scene is used.
    Scene* scene = parent ? &parent->scene() : Scene::Active();
    if (!scene) {
        Log::Error("cannot instantiate '" + std::string(id) + "': no active scene");
        return nullptr;
    }
    return Instantiate(*scene, id, position, rotation, parent);
}

GameObject* ContentLibrary::Instantiate(Scene& scene, std::string_view id, Vector3 position,
                                        Quaternion rotation, GameObject* parent) const {
    auto it = templates_.find(id);
    if (it == templates_.end()) {
        Log::Error("no template '" + std::string(id) + "'");
        return nullptr;
    }
    std::vector<std::string> errors;
    // Held back until the root has been placed, so Awake hooks see the final position and
    // rotation. There must be no return between this and ResumeAwake.
    scene.SuspendAwake();
    TemplateBuilder builder{*this, scene, errors};
    GameObject* g = builder.BuildTemplate(it->second.tree, it->second.file, parent);
    if (g) {
        // Position and rotation replace whatever the template wrote for its root and are set in
        // world space, also under a parent; the root's scale stays as written.
        g->transform().SetPosition(position);
        g->transform().SetRotation(rotation);
    }
    scene.ResumeAwake();
    for (auto& e : errors)
        Log::Error(e);  // validated at load, so only a programming error gets here
    return g;
}

// Describes a live object as a node that BuildNested can read: the template id plus what differs
// from a pristine copy built in a scratch scene. A null JSON value means that the template is
// unknown or did not build.
json ContentLibrary::WriteNested(GameObject& instance, std::string_view id,
                                 std::vector<std::string>* unexpressed) const {
    auto it = templates_.find(id);
    if (it == templates_.end()) return nullptr;
    Scene scratch;
    scratch.SuspendAwake();
    std::vector<std::string> errors;
    TemplateBuilder builder{*this, scratch, errors};
    GameObject* pristine = builder.BuildTemplate(it->second.tree, it->second.file, nullptr);
    if (!pristine) return nullptr;
    json diff = DiffProperties(*pristine, instance, unexpressed);

    json node = {{"template", std::string(id)}};
    json overrides = json::object();
    bool moved = false;
    for (auto d = diff.begin(); d != diff.end(); ++d) {
        const std::string& key = d.key();
        // A key that begins with a colon has an empty object path and so means the root. These
        // three have keys of their own on the node and do not go under overrides.
        if (key == ":GameObject.name" || key == ":GameObject.active" ||
            key == ":GameObject.layer") {
            // The prefix up to and including the dot is 12 characters long, so :GameObject.layer
            // becomes layer.
            node[key.substr(12)] = d.value();
        } else if (key.rfind(":Transform.", 0) == 0) {
            // Only the root's transform is written as node keys; that of an inner object has a
            // path before the colon and is kept as an override.
            moved = true;
        } else {
            overrides[key] = d.value();
        }
    }
    if (moved) {
        // The node's own transform keys are written whole, and only those that differ.
        const Transform& a = pristine->transform();
        const Transform& b = instance.transform();
        auto list = [](Vector3 v) { return json::array({v.x, v.y, v.z}); };
        if (a.localPosition() != b.localPosition()) node["position"] = list(b.localPosition());
        // Compared as Euler angles because that is the form written out: two quaternions that give
        // the same angles would produce the same key.
        if (a.localRotation().EulerAngles() != b.localRotation().EulerAngles())
            node["rotation"] = list(b.localRotation().EulerAngles());
        if (a.localScale() != b.localScale()) node["scale"] = list(b.localScale());
    }
    if (!overrides.empty()) node["overrides"] = std::move(overrides);
    return node;
}

// ---------------- cloning ----------------

namespace {
// Writes an object and everything below it in the form BuildNode reads. The same root is handed to
// every field writer in the tree, not the object at hand.
json WriteTree(const GameObject& g, GameObject* root) {
    json node = json::object();
    node["name"] = g.name();
    // Written as a number, which ReadLayer accepts, so a layer without a name survives the copy.
    node["layer"] = g.layer();
    const Transform& t = g.transform();
    Vector3 p = t.localPosition(), s = t.localScale(), e = t.localRotation().EulerAngles();
    node["position"] = {p.x, p.y, p.z};
    node["rotation"] = {e.x, e.y, e.z};
    node["scale"] = {s.x, s.y, s.z};
    node["active"] = g.activeSelf();
    json comps = json::array();
    for (auto& c : g.components()) {
        // A component without a type name has no registry entry to create it from, so it is
        // missing from a clone; one that is being destroyed is left out as well.
        if (c->IsDestroying() || c->TypeName().empty()) continue;
        JsonFieldWriter w(root);
        c->Visit(w);
        json cj = w.TakeResult();
        // Added after the fields, under the key by which BuildComponent finds the registry entry.
        cj["type"] = std::string(c->TypeName());
        comps.push_back(std::move(cj));
    }
    node["components"] = std::move(comps);
    json kids = json::array();
    for (auto* ch : g.children())
        if (!ch->IsDestroying()) kids.push_back(WriteTree(*ch, root));
    node["children"] = std::move(kids);
    return node;
}
}  // namespace

GameObject* Clone(const GameObject& original, GameObject* parent) {
    // The original is written out in full before anything is built, so the parent may be the
    // original itself without the copy containing itself.
    json tree = WriteTree(original, const_cast<GameObject*>(&original));
    std::vector<std::string> errors;
    Scene& scene = original.scene();
    scene.SuspendAwake();
    // WriteTree spells out every object and writes no template key on a node, so there is nothing
    // for BuildNested to look up and an empty library is enough.
    ContentLibrary empty;
    TemplateBuilder builder{empty, scene, errors};
    GameObject* g = builder.BuildTemplate(tree, "clone of " + original.name(), parent);
    if (g) {
        // The tree holds local values, which mean something else under another parent. An original
        // at local x 1 under a parent at 10 stands at 11; cloned under a parent at 0 it would
        // stand at 1 without this step. The local scale is not adjusted.
        g->transform().SetPosition(original.transform().position());
        g->transform().SetRotation(original.transform().rotation());
    }
    scene.ResumeAwake();
    for (auto& e : errors) Log::Error(e);
    return g;
}

}  // namespace km
