#pragma once
// The windowed backend: a portrait window (540 x 960 logical pixels by default, resizable,
// high-DPI aware) with an accelerated renderer when the machine has one and SDL's software
// renderer otherwise, input from SDL events, SDL_mixer audio and SDL_ttf fonts.
//
// Application events: closing the window quits; being minimised or hidden goes to the
// background (pause), and coming back resumes. Losing focus alone keeps the game running and
// draws at most 30 frames a second (see DecideWindowFrame). F11 toggles fullscreen. The mouse is
// touch 0; Escape (and a phone's back key) is the back key.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/render/DrawList.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace km {

class SdlRenderer;
class SdlAudioDevice;
class SoftwareRasterizer;

// What the event translation needs to know besides the event: sizes for converting window
// coordinates to drawable pixels, and the state that turns event streams into app events.
struct SdlInputState {
    int windowWidth = 540, windowHeight = 960;      // logical window size
    int drawableWidth = 540, drawableHeight = 960;  // pixels
    bool mouseDown = false;
    Vector2 mouse{};  // the last mouse position, in screen pixels
    WindowState window;
    bool background = false;  // the app state last reported
    bool toggleFullscreen = false;
    // Fingers down on a touch screen: SDL's (device, finger) ids and the touch id each got.
    // SDL ids are large and arbitrary; touches get the smallest free id from 1 up, so a second
    // finger is touch 2 and the mouse keeps touch 0.
    struct Finger {
        int64_t device = 0, finger = 0;
        int touchId = 0;
        Vector2 position{};  // where it was last seen, for cancelling it
    };
    std::vector<Finger> fingers;
};

// Feeds one SDL event to Input and to `events`. Pause and resume are reported once per change
// of "minimised or hidden".
void TranslateSdlEvent(const SDL_Event& e, SdlInputState& state, AppEvents& events);
Key TranslateSdlKey(int32_t sdlKeycode);
// Window coordinates (y down) to engine screen pixels (drawable size, y up).
Vector2 WindowToScreen(const SdlInputState& s, float x, float y);

class SdlBackend final : public IBackend {
public:
    struct Options {
        int width = 540, height = 960;
        std::string title = "Kettlemark";
        bool software = false;  // force the software renderer
        // Wait for the display (or, on the software renderer, pace to 60 frames a second);
        // off only for measuring.
        bool vsync = true;
    };
    // Null (with a log line) when no window can be opened.
    static std::unique_ptr<SdlBackend> Create(const Options& options);
    ~SdlBackend() override;

    void PollEvents(AppEvents& events) override;
    double FrameDelta() override;
    void Render(Scene& scene) override;

    bool accelerated() const { return accelerated_; }
    bool vsync() const { return vsync_; }

private:
    SdlBackend() = default;
    void UpdateSizes();
    // Waits until `seconds` after this frame's start (lastCounter_), for frames that present
    // nothing and so are not held back by vsync.
    void PaceTo(double seconds);

    SDL_Window* window_ = nullptr;
    bool vsync_ = true;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> executor_;  // with a GPU
    // Without one: our rasterizer draws into memory and the frame is shown as one texture.
    std::unique_ptr<SoftwareRasterizer> raster_;
    std::vector<uint32_t> pixels_;
    SDL_Texture* frame_ = nullptr;
    int frameWidth_ = 0, frameHeight_ = 0;
    std::shared_ptr<SdlAudioDevice> audio_;
    // Opening the mixer takes as long as opening the window; it happens on a worker thread
    // and the device joins when ready (until then the game is silent).
    std::future<std::shared_ptr<SdlAudioDevice>> audioOpening_;
    void TakeAudioWhenOpen();
    DrawList list_;
    SdlInputState input_;
    uint64_t lastCounter_ = 0;
    double displayFrameSeconds_ = 1.0 / 60.0;  // one refresh of the window's display
    uint64_t lastDrawn_ = 0;                   // performance counter of the last drawn frame
    bool accelerated_ = false;
    bool fullscreen_ = false;
};

}  // namespace km
