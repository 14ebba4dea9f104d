/*
 * Holds a 32 by 32 collision matrix as one bit row per layer and fills it from JSON. Load parses
 * into local names and rows and commits them only when no fault was found, so a bad document
 * leaves the current state alone. Load, SetCollision and Reset treat both halves of the matrix
 * alike, so Collide(a, b) equals Collide(b, a), and each raises the version that physics worlds
 * compare.
 */
#include "engine/physics/PhysicsLayers.h"

#include <array>

#include "engine/Content.h"

namespace km::PhysicsLayers {
namespace {

struct Matrix {
    std::array<uint32_t, kCount> rows;
    bool loaded = false;
    uint64_t version = 1;
    Matrix() { rows.fill(0xFFFFFFFFu); }
};

Matrix& Get() {
    static Matrix m;
    return m;
}

bool ValidLayer(int i) { return i >= 0 && i < kCount; }

}  // namespace

bool Load(const nlohmann::json& doc, const std::string& fileLabel, std::vector<std::string>& errors) {
    // The vector may already hold faults from earlier files, so success is judged by growth, not
    // by emptiness.
    size_t before = errors.size();
    auto fail = [&](const std::string& where, const std::string& what) {
        errors.push_back(fileLabel + ": " + where + ": " + what);
    };
    if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_object()) {
        fail("(root)", "expected an object with \"layers\"");
        return false;
    }
    std::vector<std::pair<std::string, int>> names;
    for (auto it = doc["layers"].begin(); it != doc["layers"].end(); ++it) {
        if (!it->is_number_integer() || !ValidLayer(it->get<int>())) {
            fail("layers." + it.key(), "must be a layer number from 0 to 31");
            continue;
        }
        for (auto& [n, i] : names)
            if (i == it->get<int>()) fail("layers." + it.key(), "number " + std::to_string(i) + " is already '" + n + "'");
        names.emplace_back(it.key(), it->get<int>());
    }
    auto indexOf = [&](const std::string& name) {
        for (auto& [n, i] : names)
            if (n == name) return i;
        return -1;
    };
    // Starts with no pair set, so a document without "collisions" leaves every layer colliding
    // with nothing.
    std::array<uint32_t, kCount> rows{};
    if (doc.contains("collisions")) {
        const auto& c = doc["collisions"];
        if (!c.is_object()) {
            fail("collisions", "expected an object of layer name to list of layer names");
        } else {
            for (auto it = c.begin(); it != c.end(); ++it) {
                int a = indexOf(it.key());
                if (a < 0) fail("collisions." + it.key(), "unknown layer");
                if (!it->is_array()) {
                    fail("collisions." + it.key(), "expected a list of layer names");
                    continue;
                }
                for (size_t k = 0; k < it->size(); ++k) {
                    const auto& v = (*it)[k];
                    int b = v.is_string() ? indexOf(v.get<std::string>()) : -1;
                    if (b < 0) {
                        fail("collisions." + it.key() + "[" + std::to_string(k) + "]",
                             "unknown layer " + v.dump());
                        continue;
                    }
                    // An unknown key still has its list checked so that its faults are reported
                    // too, but -1 must not index rows.
                    if (a < 0) continue;
                    // Ground 8 listing Hero 9 sets bit 9 in row 8 (0x200) and bit 8 in row 9
                    // (0x100).
                    rows[a] |= 1u << b;
                    rows[b] |= 1u << a;
                }
            }
        }
    }
    if (errors.size() != before) return false;
    for (auto& [n, i] : names) Layers::Define(n, i);
    Matrix& m = Get();
    m.rows = rows;
    m.loaded = true;
    ++m.version;
    return true;
}

bool LoadFile(const std::filesystem::path& file, std::vector<std::string>& errors) {
    nlohmann::json doc;
    std::string error;
    if (!ReadJsonFile(file, doc, error)) {
        errors.push_back(error);
        return false;
    }
    return Load(doc, file.string(), errors);
}

bool Loaded() { return Get().loaded; }

bool Collide(int a, int b) {
    // Shifting by a negative amount or by 32 and more is undefined, so the range check comes first
    // and an invalid layer collides with nothing.
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (Get().rows[a] >> b) & 1u;
}

void SetCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) return;
    Matrix& m = Get();
    if (collide) {
        m.rows[a] |= 1u << b;
        m.rows[b] |= 1u << a;
    } else {
        m.rows[a] &= ~(1u << b);
        m.rows[b] &= ~(1u << a);
    }
    ++m.version;
}

uint32_t MaskFor(int layer) { return ValidLayer(layer) ? Get().rows[layer] : 0u; }

void Reset() {
    Matrix& m = Get();
    m.rows.fill(0xFFFFFFFFu);
    m.loaded = false;
    // Counts on instead of returning to 1, so a world that stored an earlier number still sees a
    // change. Layer names already defined stay.
    ++m.version;
}

uint64_t Version() { return Get().version; }

}  // namespace km::PhysicsLayers
