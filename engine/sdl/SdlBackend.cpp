/*
 * Connects the engine to an SDL window: it turns SDL events into engine input, draws the scene,
 * paces frames and brings up audio. Create opens the window and chooses between an SDL renderer
 * executor and a CPU rasterizer, while the audio device opens on another thread. PollEvents
 * collects that device once ready, refreshes the sizes and feeds each event through
 * TranslateSdlEvent. The SdlInputState shared by these steps holds sizes, held pointers and window
 * flags, and Render decides from those flags whether to draw or just wait.
 */
#include "engine/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "engine/FrameStats.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/render/RenderPipeline.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SoftwareRasterizer.h"

namespace km {

// The three ranges are mapped by offset, so Key must keep its letters, digits and function keys
// consecutive and in SDL's order: SDLK_c lies 2 past SDLK_a and gives Key::A + 2.
Key TranslateSdlKey(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_ESCAPE:
        // Android's back button arrives as this key and acts as Escape.
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        default:
            return Key::Unknown;
    }
}

// Converts window coordinates, y down, to drawable pixels, y up. On a high-DPI display the two
// sizes differ: with an 800x600 window and a 1600x1200 drawable, (100, 50) becomes (200, 1100). A
// window size of 0 falls back to a scale of 1 and avoids the division.
Vector2 WindowToScreen(const SdlInputState& s, float x, float y) {
    float kx = s.windowWidth > 0
                   ? static_cast<float>(s.drawableWidth) / static_cast<float>(s.windowWidth)
                   : 1;
    float ky = s.windowHeight > 0
                   ? static_cast<float>(s.drawableHeight) / static_cast<float>(s.windowHeight)
                   : 1;
    return {x * kx, static_cast<float>(s.drawableHeight) - y * ky};
}

namespace {

// Ten ticks a second while in the background.
constexpr double kBackgroundFrameSeconds = 0.1;

// Hands the time since the last phase to the start-up statistics.
struct StartupClock {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    void Phase(const char* name) {
        auto now = std::chrono::steady_clock::now();
        FrameStats::Get().AddStartupPhase(name, std::chrono::duration<double>(now - last).count());
        // Reuses the reading taken above, so consecutive phases join without a gap.
        last = now;
    }
};

void TranslateFinger(const SDL_Event& e, SdlInputState& s) {
    // Touches SDL makes up from the mouse would be a second pointer beside touch 0.
    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
    // SDL reports finger positions as fractions of the window, so they are scaled to window units
    // first.
    Vector2 p = WindowToScreen(s, e.tfinger.x * static_cast<float>(s.windowWidth),
                               e.tfinger.y * static_cast<float>(s.windowHeight));
    // Finger ids are matched together with their device, as two touch devices may use the same
    // number.
    auto it = std::find_if(s.fingers.begin(), s.fingers.end(), [&](const SdlInputState::Finger& f) {
        return f.device == e.tfinger.touchId && f.finger == e.tfinger.fingerId;
    });
    if (e.type == SDL_FINGERDOWN) {
        if (it == s.fingers.end()) {
            // Takes the lowest free id from 1 up, leaving 0 to the mouse. With 1 and 2 held,
            // lifting 1 makes the next finger 1 again, while 2 keeps its id until it lifts.
            int id = 1;
            while (std::any_of(s.fingers.begin(), s.fingers.end(),
                               [id](auto& f) { return f.touchId == id; }))
                ++id;
            s.fingers.push_back({e.tfinger.touchId, e.tfinger.fingerId, id, p});
            it = s.fingers.end() - 1;
        }
        it->position = p;
        Input::PointerDown(it->touchId, p);
        return;
    }
    if (it == s.fingers.end()) return;  // a finger that went down before the window saw it
    it->position = p;
    if (e.type == SDL_FINGERMOTION) {
        Input::PointerMove(it->touchId, p);
        return;
    }
    // Only a finger-up is left here. The entry is erased after the call because its touchId is
    // still needed for it.
    Input::PointerUp(it->touchId, p);
    s.fingers.erase(it);
}

// A window that loses focus may never hear the release of what was held on it: cancel every
// pointer, so nothing stays pressed and the next press is a press again.
void CancelPointers(SdlInputState& s) {
    for (const SdlInputState::Finger& f : s.fingers) Input::PointerUp(f.touchId, f.position, true);
    // With the list empty, a late motion or release from one of these fingers finds no entry and
    // is ignored.
    s.fingers.clear();
    if (s.mouseDown) {
        Input::PointerUp(0, s.mouse, true);
        Input::MouseButton(0, false);
        s.mouseDown = false;
    }
}

}  // namespace

// Updates the state and input for one event, then compares the resulting window flags with the
// last known background state. Needs current window and drawable sizes in s, because pointer
// positions are converted on the spot.
void TranslateSdlEvent(const SDL_Event& e, SdlInputState& s, AppEvents& events) {
    switch (e.type) {
        case SDL_QUIT:
            events.quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    events.quit = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    s.window.focused = false;
                    CancelPointers(s);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    s.window.focused = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    s.window.minimised = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    s.window.minimised = false;
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                    s.window.hidden = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                    s.window.hidden = false;
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // finger events carry touches
            Vector2 p =
                WindowToScreen(s, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            Input::MouseMove(p);
            s.mouse = p;
            // Touch 0 exists only while the left button is held; plain hovering moves just the
            // mouse.
            if (s.mouseDown) Input::PointerMove(0, p);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Every button other than left and right is reported as 2.
            int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                         : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                               : 2;
            Vector2 p =
                WindowToScreen(s, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            // The position goes out before the button, so a click with no motion event before it
            // still lands in the right place.
            Input::MouseMove(p);
            s.mouse = p;
            Input::MouseButton(button, down);
            if (button == 0) {
                // The left button is the desktop's finger: touch 0.
                if (down && !s.mouseDown) Input::PointerDown(0, p);
                // After CancelPointers mouseDown is already false, so the real release does not
                // lift touch 0 a second time.
                if (!down && s.mouseDown) Input::PointerUp(0, p);
                s.mouseDown = down;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // Undoes the system's reversed scrolling, so the sign means the same on every machine.
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::MouseMove(WindowToScreen(s, static_cast<float>(e.wheel.mouseX),
                                            static_cast<float>(e.wheel.mouseY)));
            Input::MouseWheel({e.wheel.preciseX * sign, e.wheel.preciseY * sign});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            TranslateFinger(e, s);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key counts as one press; the system's auto-repeat is dropped.
            if (e.key.repeat) break;
            bool down = e.type == SDL_KEYDOWN;
            // Only a request is noted, as there is no window at hand here; PollEvents carries it
            // out. F11 still goes on to the key translation below.
            if (down && e.key.keysym.sym == SDLK_F11) s.toggleFullscreen = true;
            Key k = TranslateSdlKey(e.key.keysym.sym);
            if (k != Key::Unknown) Input::KeyEvent(k, down);
            break;
        }
        default:
            break;
    }
    // Only the background flag is wanted, so the time since the last draw is passed as 0.
    bool background = DecideWindowFrame(s.window, 0).background;
    // Reports changes, not states, and the latest wins: if one poll sends the window to the
    // background and back again, resume ends up true and pause false.
    if (background != s.background) {
        s.background = background;
        (background ? events.pause : events.resume) = true;
        (background ? events.resume : events.pause) = false;
    }
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const Options& o) {
    StartupClock clock;
    // Asks for linear filtering. SDL applies the hint to textures created after it, so it is set
    // before there are any.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        Log::Error(std::string("cannot start the video system: ") + SDL_GetError());
        return nullptr;
    }
    // From here on an early return runs the destructor, which copes with the parts not yet created
    // and shuts the subsystems down.
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    b->window_ =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                         o.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!b->window_) {
        Log::Error(std::string("cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    if (!o.software)
        b->renderer_ = SDL_CreateRenderer(
            b->window_, -1, SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    b->vsync_ = o.vsync;
    b->accelerated_ = b->renderer_ != nullptr;
    // Serves both a requested software renderer and a failed accelerated one.
    if (!b->renderer_) b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!b->renderer_) {
        Log::Error(std::string("cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(b->renderer_, &info) == 0) {
        // The renderer's own flags overrule the guess made above.
        b->accelerated_ = (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        Log::Info(std::string("renderer: ") + info.name +
                  (b->accelerated_ ? " (accelerated)" : " (software)"));
    }
    // Exactly one of executor_ and raster_ is set, and Render picks its path by which one exists.
    if (b->accelerated_)
        b->executor_ = std::make_unique<SdlRenderer>(b->renderer_);
    else
        b->raster_ = std::make_unique<SoftwareRasterizer>();
    clock.Phase("window");
    SdlGlyphRasterizer::EnsureInstalled();
    clock.Phase("fonts");
    // Opening an audio device can take a while, so it runs beside the rest of the start-up. The
    // future is collected by TakeAudioWhenOpen or, if that never happened, by the destructor.
    b->audioOpening_ = std::async(std::launch::async, [] {
        auto start = std::chrono::steady_clock::now();
        auto device = SdlAudioDevice::Open();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Log::Info("audio: opened in " + std::to_string(static_cast<int>(seconds * 1000)) +
                  " ms, beside the start-up");
        return device;
    });
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(b->window_);
    // A 60 Hz display gives about 0.0167 s. When the rate is unknown, displayFrameSeconds_ keeps
    // its initial value.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        b->displayFrameSeconds_ = 1.0 / mode.refresh_rate;
    b->UpdateSizes();
    // Gives the first FrameDelta a starting point.
    b->lastCounter_ = SDL_GetPerformanceCounter();
    return b;
}

SdlBackend::~SdlBackend() {
    // A mixer still opening is waited for and closed unused.
    if (audioOpening_.valid()) audioOpening_.get();
    // Unregisters the device only if it is still this backend's own; another one set in the
    // meantime stays.
    if (Audio::device() == audio_.get()) Audio::SetDevice(nullptr);
    audio_.reset();
    // Teardown runs against the order of creation: the executor was built on the renderer, the
    // frame texture belongs to it, and the renderer belongs to the window.
    executor_.reset();
    raster_.reset();
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

// Refreshes the sizes that WindowToScreen and Render rely on and passes the drawable size to
// Screen. If the output size cannot be read, the window size stands in, which makes the pointer
// scale 1.
void SdlBackend::UpdateSizes() {
    SDL_GetWindowSize(window_, &input_.windowWidth, &input_.windowHeight);
    if (SDL_GetRendererOutputSize(renderer_, &input_.drawableWidth, &input_.drawableHeight) != 0) {
        input_.drawableWidth = input_.windowWidth;
        input_.drawableHeight = input_.windowHeight;
    }
    Screen::SetSize(input_.drawableWidth, input_.drawableHeight);
}

void SdlBackend::TakeAudioWhenOpen() {
    if (!audioOpening_.valid()) return;
    // A wait of zero only asks whether the device is ready, so a slow one never holds up a frame.
    if (audioOpening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // get() leaves the future invalid, so the rest of this function runs once. The device may be
    // null if opening failed.
    audio_ = audioOpening_.get();
    Audio::SetDevice(audio_);
    // A window already in the background stays silent.
    if (audio_ && input_.background) audio_->SetPaused(true);
}

void SdlBackend::PollEvents(AppEvents& events) {
    // Comes before the events, so a pause or resume in this poll already reaches a device that has
    // just opened.
    TakeAudioWhenOpen();
    UpdateSizes();
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateSdlEvent(e, input_, events);
    // A game in the background is silent; coming back restores whatever the game itself
    // asked for (a rewarded video keeps its own audio pause).
    if (audio_ && events.pause) audio_->SetPaused(true);
    if (audio_ && events.resume) audio_->SetPaused(Audio::paused());
    // Acts after the whole queue is drained, so several F11 presses within one poll switch the
    // mode once.
    if (input_.toggleFullscreen) {
        input_.toggleFullscreen = false;
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // The switch can change the size, and code running before the next poll should see the new
        // one.
        UpdateSizes();
    }
}

// Returns the time since the previous call and restarts the count. PaceTo measures from the same
// counter, so a second call within a frame would shorten that delta and lengthen the wait.
double SdlBackend::FrameDelta() {
    uint64_t now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - lastCounter_) /
                static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    return dt;
}

// Sleeps for what remains of a frame that began at the last FrameDelta. The wait is cut to whole
// milliseconds: with 16.7 ms wanted and 10 ms spent it sleeps 6, and a frame already over its time
// does not sleep.
void SdlBackend::PaceTo(double seconds) {
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - lastCounter_) /
                   static_cast<double>(SDL_GetPerformanceFrequency());
    if (spent < seconds) SDL_Delay(static_cast<Uint32>((seconds - spent) * 1000.0));
}

void SdlBackend::Render(Scene& scene) {
    double sinceDrawn = static_cast<double>(SDL_GetPerformanceCounter() - lastDrawn_) /
                        static_cast<double>(SDL_GetPerformanceFrequency());
    WindowFrame decision = DecideWindowFrame(input_.window, sinceDrawn);
    if (!decision.draw) {
        // Nothing is presented, so nothing waits for the display: a game in the background
        // ticks slowly, an unfocused one at the full rate it would run with vsync.
        PaceTo(decision.background ? kBackgroundFrameSeconds : displayFrameSeconds_);
        return;
    }
    // Taken before the frame is built, so the next interval includes the time spent drawing.
    lastDrawn_ = SDL_GetPerformanceCounter();
    UpdateSizes();
    int w = input_.drawableWidth, h = input_.drawableHeight;
    RenderPipeline::BuildFrame(scene, w, h, list_);
    if (executor_) {
        executor_->Execute(list_);
    } else if (raster_ && w > 0 && h > 0) {
        // Pixel buffer and texture are rebuilt together when the size changes, so their dimensions
        // match. If the texture could not be created, frame_ stays null and the next frame tries
        // again.
        if (!frame_ || w != frameWidth_ || h != frameHeight_) {
            if (frame_) SDL_DestroyTexture(frame_);
            frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, w, h);
            frameWidth_ = w;
            frameHeight_ = h;
            // Starts as opaque black, alpha being the top byte in ARGB8888.
            pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xff000000u);
        }
        // Set every frame because the buffer may have moved on a resize. The last argument is the
        // row length in bytes, so 1920 pixels give 7680.
        raster_->SetTarget(pixels_.data(), w, h, w * 4);
        raster_->Execute(list_);
        if (frame_) {
            SDL_UpdateTexture(frame_, nullptr, pixels_.data(), w * 4);
            SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        }
    }
    SDL_RenderPresent(renderer_);
    // A software window has no vsync to wait on, and some displays (a virtual one, a
    // compositor that ignores the swap interval) return at once: hold the frame to the
    // display's rate, which costs nothing where the present already waited.
    if (vsync_) PaceTo(displayFrameSeconds_);
}

}  // namespace km
