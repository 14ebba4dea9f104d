// One frame of 60 character animators: a battle's worth of walking, fighting and idling rigs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

// "c" + std::to_string(i) at -O2 trips a false -Wrestrict in GCC 12's string headers.
std::string Numbered(const char* prefix, long n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

namespace fs = std::filesystem;

void BM_Animators60Update(benchmark::State& state) {
    // The rig and animation content only, so the benchmark does not depend on the rest.
    test::TempDir dir;
    // The source tree beside this file: the build compiles it by its full path.
    const fs::path content = fs::path(__FILE__).parent_path().parent_path() / "content";
    fs::create_directories(dir.path() / "templates");
    fs::copy(content / "animation", dir.path() / "animation", fs::copy_options::recursive);
    fs::copy(content / "templates" / "rigs", dir.path() / "templates" / "rigs", fs::copy_options::recursive);
    auto library = std::make_shared<ContentLibrary>();
    std::vector<std::string> errors;
    if (!library->LoadFolder(dir.path(), errors)) {
        state.SkipWithError(errors.front().c_str());
        return;
    }
    ContentLibrary::Set(library);

    HeadlessGame game{HeadlessGame::Options{}};
    const char* rigs[] = {"rigs/knight", "rigs/archer", "rigs/mage", "rigs/enemy", "rigs/worker"};
    std::vector<Animator*> animators;
    for (int i = 0; i < 60; ++i) {
        GameObject* root = game.scene().CreateObject(Numbered("c", i));
        GameObject* rig = library->Instantiate(game.scene(), rigs[i % 5], {}, {}, root);
        auto* a = rig->GetComponent<Animator>();
        switch (i % 3) {
            case 0: a->SetFloat("Speed", 2.5f); break;
            case 1: a->SetInteger("AnimType", i % 2); a->SetBool("IsAttacking", true); break;
            default: break;
        }
        a->Advance(0.5f + 0.01f * static_cast<float>(i));  // spread over their cycles
        animators.push_back(a);
    }
    for (auto _ : state)
        for (auto* a : animators) a->Advance(1.0f / 60.0f);
    ContentLibrary::Set(nullptr);
}
BENCHMARK(BM_Animators60Update);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
