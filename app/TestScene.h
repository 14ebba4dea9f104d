#pragma once
// The scene `kettlemark` shows until the game scene exists: the battle band on top and the
// workshop band below, laid out the way the game's two cameras share a portrait screen,
// with sprites at several depths, effects, world-space and overlay UI, a panel whose label
// uses every rich-text tag, and a button that plays a sound when tapped.

namespace km {

class Scene;

// Builds the scene; returns true (the signature matches the other scene builders).
bool BuildTestScene(Scene& scene);

}  // namespace km
