#include "presentation/Scroller.h"

#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/render/Camera.h"
#include "presentation/AnimateUI.h"
#include "workshop/HeroWorkshop.h"

namespace km {

KM_REGISTER_COMPONENT(Scroller);

namespace {

// The game's dimming background panel stops scrolling while a window covers the column.
bool BackgroundDimmed() {
    const GameManager* state = GameManager::Instance();
    const AnimateUI* background = state ? state->blackBackground.Get() : nullptr;
    return background && background->isOpen;
}

}  // namespace

float Scroller::HalfHeight() const {
    const Camera* cam = scrollCamera.Get();
    return cam ? cam->orthographicSize() : 0;
}

int Scroller::ItemCount() const {
    return HeroWorkshop::Count();
}

float Scroller::MaxHeight() const {
    return HeroWorkshop::workshopHeight * 0.5f - HalfHeight() + overscroll + 0.3f;
}

float Scroller::MinHeight() const {
    float s = HalfHeight();
    return std::min(MaxHeight(),
                    s - (static_cast<float>(ItemCount()) + 0.5f) * HeroWorkshop::workshopHeight);
}

void Scroller::ScrollToStage(int number) {
    ScrollTo(MaxHeight() - HeroWorkshop::workshopHeight * static_cast<float>(number));
}

void Scroller::ScrollTo(float where) {
    momentum = (where - height) * -std::log(slowdown);
}

bool Scroller::InCamera(Vector2 screenPoint) const {
    const Camera* cam = scrollCamera.Get();
    if (!cam) return false;
    Vector3 v = cam->ScreenToViewportPoint({screenPoint.x, screenPoint.y, 0});
    return v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1;
}

void Scroller::Start() {
    height = std::clamp(height, std::min(MinHeight(), MaxHeight()), MaxHeight());
}

void Scroller::Update() {
    Camera* cam = scrollCamera.Get();
    if (!cam || !cam->isActiveAndEnabled()) return;
    float dt = Time::unscaledDeltaTime();

    // Until the player has scrolled, the column stays at the top: a ScrollTo asked for
    // before then (a level-up's) would otherwise nudge it for a frame.
    if (!everTouched) {
        height = DefaultHeight();
        momentum = 0;
    }
    touched = false;
    if (Input::touchCount() > 0 && !BackgroundDimmed()) ReadTouches(dt);
    if (!hasTouchscreen && Input::GetMouseButton(0) && !BackgroundDimmed() &&
        InCamera(Input::mousePosition()))
        ReadMouse(dt);

    ReadWheel();

    // The momentum decays continuously; moving by its integral over the frame (rather than
    // by the decayed value times the frame time) makes ScrollTo land on its target at any
    // frame rate instead of about a percent short.
    float decay = std::pow(slowdown, dt);
    float rate = -std::log(slowdown);
    height += rate > 0 ? momentum * (1 - decay) / rate : momentum * dt;
    momentum *= decay;
    ApplyLimits();
    cam->transform().SetPosition({xPos, height, -8});
}

void Scroller::ReadTouches(float frameTime) {
    touched = true;
    hasTouchscreen = true;
    Vector2 sum{};
    int n = 0;
    float screenHeight = static_cast<float>(std::max(1, Screen::height()));
    for (const Touch& t : Input::touches()) {
        bool known = startedInside_.count(t.fingerId) > 0;
        if (t.phase == TouchPhase::Began && !known) {
            // A press the UI took (a button over the column, a window) is not a scroll.
            if (InCamera(t.position) && !t.overUi) {
                startedInside_.insert(t.fingerId);
                dPosList_[t.fingerId].clear();
            }
            continue;
        }
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            startedInside_.erase(t.fingerId);
            dPosList_.erase(t.fingerId);
            continue;
        }
        if (!known) continue;
        everTouched = true;
        if (t.deltaTime <= 0 || t.deltaTime > 1.3f * frameTime) continue;
        Vector2 v = t.deltaPosition / t.deltaTime / screenHeight;
        auto& list = dPosList_[t.fingerId];
        Vector2 last = list.empty() ? Vector2{} : list.back();
        list.push_back(v);
        if (list.size() > 8) list.erase(list.begin());
        if ((v - last).Magnitude() < kMaxVelocityJump) {
            sum = sum + t.deltaPosition / t.deltaTime;
            ++n;
        }
    }
    if (n > 0) {
        const Camera* cam = scrollCamera.Get();
        float pixelHeight = std::max(1.0f, cam->pixelRect().height);
        SetMomentumFrom(-(sum / static_cast<float>(n)).y / pixelHeight * HalfHeight());
    }
}

void Scroller::ReadMouse(float frameTime) {
    everTouched = touched = true;
    Vector2 mouse = Input::mousePosition();
    if (Input::GetMouseButtonDown(0)) mousePos_ = mouse;
    const Camera* cam = scrollCamera.Get();
    float pixelHeight = std::max(1.0f, cam->pixelRect().height);
    if (frameTime > 0)
        SetMomentumFrom(-(mouse - mousePos_).y / frameTime / pixelHeight * HalfHeight());
    mousePos_ = mouse;
}

// A notch of the wheel glides the column half a workshop, as a drag would, from wherever
// it is now; turning it away from the player shows what lies above.
void Scroller::ReadWheel() {
    Vector2 wheel = Input::mouseScrollDelta();
    if (wheel.y == 0 || Input::scrollOverUi() || !InCamera(Input::mousePosition())) return;
    everTouched = true;
    float step = HeroWorkshop::workshopHeight * kWheelStepInWorkshops;
    ScrollTo(std::clamp(height + wheel.y * step, std::min(MinHeight(), MaxHeight()), MaxHeight()));
}

// c is half the drag speed in world units per second; the dead zone keeps a resting finger
// from creeping.
void Scroller::SetMomentumFrom(float c) {
    float speed = 2 * c;
    momentum = (speed > 0   ? 1.0f
                : speed < 0 ? -1.0f
                            : 0.0f) *
               std::max(0.0f, std::fabs(speed) - kDeadZone);
}

void Scroller::ApplyLimits() {
    float top = MaxHeight(), bottom = MinHeight();
    if (touched) {
        if (height >= top && momentum > 0) momentum = 0;
        if (height <= bottom && momentum < 0) momentum = 0;
        height = std::clamp(height, bottom, top);
        return;
    }
    if (height > top) momentum = std::min(momentum, 2 * (top - height));
    if (height < bottom) momentum = std::max(momentum, 2 * (bottom - height));
}

void Scroller::Visit(FieldVisitor& v) {
    v.Field("xPos", xPos);
    v.Field("scrollCamera", scrollCamera);
    v.Field("height", height);
    v.Field("overscroll", overscroll);
}

}  // namespace km
