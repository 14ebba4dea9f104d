#pragma once
// Which collision layers touch which: one process-wide matrix, set from the content document
// physics/layers.json. Loading it also names the layers for content (Layers::Define), so it
// must run before templates are loaded, as templates name their layers.
//
//   { "layers": { "Ground": 8, "Hero": 9, ... },
//     "collisions": { "Ground": ["Hero", "Enemy"], "Hero": ["Hero", "Enemy"], ... } }
//
// A pair listed on either side collides; every other pair does not. Until a document is
// loaded every layer collides with every layer.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace km::PhysicsLayers {

constexpr int kCount = 32;

// Replaces the matrix and defines the names. On any fault nothing changes and every fault
// is reported with the file label.
bool Load(const nlohmann::json& doc, const std::string& fileLabel, std::vector<std::string>& errors);
bool LoadFile(const std::filesystem::path& file, std::vector<std::string>& errors);
bool Loaded();

bool Collide(int a, int b);
void SetCollision(int a, int b, bool collide);
// Bit i set: the layer collides with layer i.
uint32_t MaskFor(int layer);
// Every layer with every layer, as before any load (tests).
void Reset();
// Bumped on every change, so physics worlds know to refilter their objects.
uint64_t Version();

}  // namespace km::PhysicsLayers
