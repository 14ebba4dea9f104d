#pragma once
// Entry points of the kettlemark binary that need the rendering backends.

#include <filesystem>
#include <functional>
#include <vector>

namespace km {

class Scene;

// Builds a scene; false stops the start-up (the builder has logged why).
using SceneBuilder = std::function<bool(Scene&)>;

struct WindowSettings {
    int width = 540, height = 960;
    // Wait for the display between frames; off only for measuring.
    bool vsync = true;
};

// Opens the game window (SDL) and runs the scene until the window is closed or the game
// quits; the quit runs through Engine::Quit. Returns the process exit code.
int RunWindow(const SceneBuilder& boot, const WindowSettings& settings = {});

// Runs the scene headless for `atSeconds` of game time at 60 frames a second, renders that
// frame offscreen at width x height and writes it to `file` as a PNG, then quits normally.
// The store is read-only for the run: the save is read, never written. Needs no display.
// Returns the process exit code: 1 when the PNG could not be written whole.
// `taps` are delivered through the input layer as a player's finger would give them: down at
// the first frame at or after its time, up the frame after.
struct ScriptedTap {
    float x = 0, y = 0;  // pixels of the screenshot, from its top left
    double at = 0;       // seconds of real time since the start
};
int RunScreenshot(const SceneBuilder& boot, const std::filesystem::path& file, double atSeconds,
                  int width = 1080, int height = 1920, const std::vector<ScriptedTap>& taps = {});

}  // namespace km
