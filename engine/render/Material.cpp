/*
 * Holds two tables that live as long as the program: materials by name, and the ordered sorting
 * layer names whose positions serve as sort keys. Materials are created on demand, and renderers
 * look them up by name through Find, so several renderers end up with the same object.
 */
#include "engine/render/Material.h"

#include <memory>
#include <set>
#include <vector>

#include "engine/Log.h"

namespace km {
namespace {
// Entries are added but never replaced, so a reference from Get stays valid until Reset destroys
// them all.
std::map<std::string, std::unique_ptr<Material>, std::less<>>& Table() {
    static std::map<std::string, std::unique_ptr<Material>, std::less<>> t;
    return t;
}
// Runs once, when the entry is created; later changes to a built-in material last until Reset.
void InitBuiltIn(Material& m) {
    if (m.name() == Materials::kShadow) {
        m.SetBlend(BlendMode::Silhouette);
        m.SetColor({0, 0, 0, 0.3f});
    } else if (m.name() == Materials::kAdditive) {
        m.SetBlend(BlendMode::Additive);
    }
}

struct LayerTable {
    std::vector<std::string> names{"Background", "Default", "Foreground", "Effects", "UI"};
    std::set<std::string, std::less<>> warned;
};
LayerTable& Layers() {
    static LayerTable t;
    return t;
}
}  // namespace

Material& Materials::Get(std::string_view name) {
    auto& t = Table();
    auto it = t.find(name);
    if (it != t.end()) return *it->second;
    auto m = std::make_unique<Material>(std::string(name));
    InitBuiltIn(*m);
    Material& ref = *m;
    t.emplace(std::string(name), std::move(m));
    return ref;
}

Material* Materials::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& t = Table();
    auto it = t.find(name);
    if (it != t.end()) return it->second.get();
    // Built-in names work even if no code has called Get for them, so content can simply name
    // them.
    if (name == kShadow || name == kAdditive) return &Get(name);
    return nullptr;
}

void Materials::Reset() { Table().clear(); }

int SortingLayers::Value(std::string_view name) {
    LayerTable& t = Layers();
    if (name.empty()) name = "Default";
    for (size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == name) return static_cast<int>(i);
    // insert reports true only for a name not seen before, which limits the warning to one per
    // name.
    if (t.warned.insert(std::string(name)).second)
        Log::Warning("sorting layer '" + std::string(name) + "' is not defined; using Default");
    // This recursion ends because the table contains "Default" both initially and after Define.
    return Value("Default");
}

void SortingLayers::Define(std::initializer_list<std::string_view> names) {
    LayerTable& t = Layers();
    t.names.assign(names.begin(), names.end());
    // A list without "Default" gets it at the front, making it the rearmost layer.
    if (std::find(t.names.begin(), t.names.end(), "Default") == t.names.end()) t.names.insert(t.names.begin(), "Default");
    t.warned.clear();
}

}  // namespace km
