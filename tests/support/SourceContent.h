#pragma once
// The content of the source tree (with its collision layers), loaded once per test program and
// installed whenever a suite asks: another suite of the same program may have installed a
// library of its own in between, and a shuffled order must not leave a suite with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/physics/PhysicsLayers.h"

namespace km::test {

inline void InstallSourceContent() {
    static std::shared_ptr<ContentLibrary> library;
    const std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
    std::vector<std::string> errors;
    PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
    if (!library) {
        library = std::make_shared<ContentLibrary>();
        library->LoadFolder(root, errors);
    }
    for (const auto& e : errors) ADD_FAILURE() << e;
    ContentLibrary::Set(library);
}

}  // namespace km::test
