#pragma once
// Materials reduced to what the game asks of them: a colour, a blend mode and named float
// values ("_Cutout" reveals a map layer from left to right: 0 shows nothing, 1 all of it).
// Materials are shared by name, so setting a value on one changes every renderer using it.
// "Shadow" is the shared shadow material: it draws a sprite's shape flat in its colour.

#include <map>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace km {

class Material {
public:
    explicit Material(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    BlendMode blend() const { return blend_; }
    void SetBlend(BlendMode b) { blend_ = b; }

    bool HasFloat(std::string_view name) const { return floats_.find(name) != floats_.end(); }
    float GetFloat(std::string_view name, float fallback = 0) const {
        auto it = floats_.find(name);
        return it == floats_.end() ? fallback : it->second;
    }
    void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }

private:
    std::string name_;
    Color color_{1, 1, 1, 1};
    BlendMode blend_ = BlendMode::Alpha;
    std::map<std::string, float, std::less<>> floats_;
};

class Materials {
public:
    static constexpr std::string_view kShadow = "Shadow";
    static constexpr std::string_view kAdditive = "Additive";
    // The material of that name, created (white, alpha blended) on first use.
    static Material& Get(std::string_view name);
    // nullptr when nobody asked for it yet; "" is the default material and always nullptr.
    static Material* Find(std::string_view name);
    static Material& Shadow() { return Get(kShadow); }
    static void Reset();
};

// Sorting layers in drawing order; renderers name theirs. Unknown names sort as "Default"
// (and are logged once).
class SortingLayers {
public:
    static int Value(std::string_view name);
    // Replaces the table: layers in drawing order, back to front.
    static void Define(std::initializer_list<std::string_view> names);
};

}  // namespace km
