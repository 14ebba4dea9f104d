/*
 * Keeps the booster shop's labels, switches and timers in step with BoosterManager, and turns
 * button presses in both windows into calls on it. The shop polls: each Update ends in Refresh,
 * which reads prices and buying rules again and writes only what differs. Its buy buttons run the
 * manager's TryBuy methods, while the free-offer window activates the arrow boosters itself and
 * adds them to activeBoosters. Both look the manager up at the moment of use, so neither holds a
 * pointer to it.
 */
#include "abilities/BoosterWindow.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <typeinfo>

#include "abilities/BoosterManager.h"
#include "core/RemoteConfig.h"
#include "core/Timer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"

namespace km {

KM_REGISTER_COMPONENT(BoosterWindow);
KM_REGISTER_COMPONENT(FreeBoostWindow);

namespace {

void SetText(const Ref<Text>& label, std::string_view text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(std::string(text));
}

// An unset switch is skipped, and SetState runs only on a real change. Callers may pass a bool,
// which arrives as 0 or 1.
void SetSwitch(const Ref<GraphicsSwitch>& s, int state) {
    if (GraphicsSwitch* g = s.Get(); g && g->State() != state) g->SetState(state);
}

// A kind's row: the buy buttons while it can be bought, else the running booster's time.
void ShowKind(const BoosterManager& m, const std::type_info& kind, bool available,
              const Ref<GraphicsSwitch>& row, const Ref<Timer>& timer) {
    SetSwitch(row, available ? 1 : 0);
    // With nothing of this kind running, the timer keeps its last value. DurationLeft turns
    // negative once the end has passed, so -0.2 is shown as 0.
    if (const Booster* running = m.RunningOfKind(kind))
        if (Timer* t = timer.Get()) t->ShowTime(std::max(0.0f, running->DurationLeft()));
}

// The window refreshes every frame: prices and durations are written on the stack and copied
// only into a label that shows something else.
using Line = std::array<char, 48>;

// The result points into `line` and lasts only until that buffer is written again. A price of 50
// gives "<sprite=1>50"; the 10-character head and the longest int (11 characters) fit well within
// 48.
std::string_view Price(int diamonds, Line& line) {
    constexpr std::string_view head = "<sprite=1>";
    head.copy(line.data(), head.size());
    char* end = std::to_chars(line.data() + head.size(), line.data() + line.size(), diamonds).ptr;
    return {line.data(), static_cast<size_t>(end - line.data())};
}

std::string_view Duration(int seconds, Line& line) {
    constexpr std::string_view head = "Duration: ";
    head.copy(line.data(), head.size());
    // One character is held back from to_chars for the 's' that follows: 900 gives "Duration:
    // 900s".
    char* end = std::to_chars(line.data() + head.size(), line.data() + line.size() - 1, seconds).ptr;
    *end++ = 's';
    return {line.data(), static_cast<size_t>(end - line.data())};
}

}  // namespace

void BoosterWindow::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("speedSwitch", speedSwitch);
    v.Field("goldSwitch", goldSwitch);
    v.Field("dmgSwitch", dmgSwitch);
    v.Field("adSpeedButton", adSpeedButton);
    v.Field("adGoldButton", adGoldButton);
    v.Field("adDmgButton", adDmgButton);
    v.Field("diamondSpeedButton", diamondSpeedButton);
    v.Field("diamondGoldButton", diamondGoldButton);
    v.Field("diamondDmgButton", diamondDmgButton);
    v.Field("longGoldButton", longGoldButton);
    v.Field("speedTimer", speedTimer);
    v.Field("goldTimer", goldTimer);
    v.Field("dmgTimer", dmgTimer);
    v.Field("speedPriceText", speedPriceText);
    v.Field("earnPriceText", earnPriceText);
    v.Field("dmgPriceText", dmgPriceText);
    v.Field("longPriceText", longPriceText);
    v.Field("durationTexts", durationTexts);
    v.Field("closeButton", closeButton);
}

// The buy buttons sit on the objects of their switches; each asks the manager that exists
// when it is pressed.
void BoosterWindow::Awake() {
    instance_ = Ref<BoosterWindow>(this);
    // The lambda keeps the member function, not a manager. A switch that is unset or has no Button
    // on its object is left unbound.
    auto bind = [](const Ref<GraphicsSwitch>& s, void (BoosterManager::*buy)()) {
        GraphicsSwitch* g = s.Get();
        Button* b = g ? g->gameObject()->GetComponent<Button>() : nullptr;
        if (!b) return;
        b->onClick.AddListener([buy] {
            if (BoosterManager* m = BoosterManager::Instance()) (m->*buy)();
        });
    };
    bind(adSpeedButton, &BoosterManager::TryBuyAdSpeedBoost);
    bind(adGoldButton, &BoosterManager::TryBuyAdGoldBoost);
    bind(adDmgButton, &BoosterManager::TryBuyAdDmgBoost);
    bind(diamondSpeedButton, &BoosterManager::TryBuyDiamondSpeedBoost);
    bind(diamondGoldButton, &BoosterManager::TryBuyDiamondGoldBoost);
    bind(diamondDmgButton, &BoosterManager::TryBuyDiamondDmgBoost);
    bind(longGoldButton, &BoosterManager::TryBuyLongGoldBoost);
    Ref<BoosterWindow> self(this);
    if (Button* b = closeButton.Get())
        b->onClick.AddListener([self] {
            BoosterWindow* w = self.Get();
            if (!w) return;
            // StackBack is used only while this window is on top of the stack; otherwise it closes
            // itself directly.
            if (w->IsTopOfStack())
                w->StackBack();
            else
                w->CloseUI();
        });
}

void BoosterWindow::Update() {
    AnimateUI::Update();
    Refresh();
}

void BoosterWindow::Refresh() {
    Line line;
    // One buffer serves all the labels: SetText compares or copies the text before the next Price
    // call overwrites it.
    SetText(speedPriceText, Price(RemoteConfig::boosterSpeedPrice, line));
    SetText(earnPriceText, Price(RemoteConfig::boosterEarnPrice, line));
    SetText(dmgPriceText, Price(RemoteConfig::boosterDMGPrice, line));
    SetText(longPriceText, Price(RemoteConfig::booster24Price, line));
    // The cast drops any fraction, so 90.5 s reads as 90. The view stays valid through the loop
    // because `line` isn't written again.
    const std::string_view duration = Duration(static_cast<int>(RemoteConfig::boostersTime), line);
    for (const auto& label : durationTexts) SetText(label, duration);

    // Without a manager the prices are still current, but the rows and buttons keep their last
    // state.
    BoosterManager* m = BoosterManager::Instance();
    if (!m) return;
    ShowKind(*m, typeid(SpeedBooster), m->CanBuyAdSpeedBoost(), speedSwitch, speedTimer);
    ShowKind(*m, typeid(GoldBooster), m->CanBuyAdGoldBoost(), goldSwitch, goldTimer);
    ShowKind(*m, typeid(DamageBooster), m->CanBuyAdDmgBoost(), dmgSwitch, dmgTimer);
    SetSwitch(adSpeedButton, m->CanBuyAdSpeedBoost());
    SetSwitch(adGoldButton, m->CanBuyAdGoldBoost());
    SetSwitch(adDmgButton, m->CanBuyAdDmgBoost());
    SetSwitch(diamondGoldButton, m->CanBuyDiamondGoldBoost());
    SetSwitch(diamondDmgButton, m->CanBuyDiamondDmgBoost());
    SetSwitch(longGoldButton, m->CanBuyLongGoldBoost());
    // Being unavailable wins over being free: with OneFreeBoost set, the button still shows 0
    // until the booster can be bought.
    SetSwitch(diamondSpeedButton, !m->CanBuyDiamondSpeedBoost() ? 0 : m->OneFreeBoost ? 2 : 1);
}

void FreeBoostWindow::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("freeButton", freeButton);
    v.Field("adButton", adButton);
}

void FreeBoostWindow::Awake() {
    Ref<FreeBoostWindow> self(this);
    if (Button* b = freeButton.Get())
        b->onClick.AddListener([self] {
            if (FreeBoostWindow* w = self.Get()) w->ClaimFreeBoost();
        });
    if (Button* b = adButton.Get())
        b->onClick.AddListener([self] {
            if (FreeBoostWindow* w = self.Get()) w->TryClaimAdBoost();
        });
}

void FreeBoostWindow::OpenUI() {
    // Read before the base call, which may change isOpen. Opening a window that is already open
    // must not schedule the next offer again.
    const bool wasOpen = isOpen;
    AnimateUI::OpenUI();
    if (wasOpen) return;
    if (BoosterManager* m = BoosterManager::Instance()) {
        m->freeBoostTapped = true;
        m->ScheduleNextFreeBoost();
    }
}

void FreeBoostWindow::ClaimFreeBoost() {
    if (GameUtils::IsWatchingAd()) return;
    // Both free arrow boosters are of class ArrowBooster, so either one running blocks the other.
    // The window closes even when nothing was activated.
    if (BoosterManager* m = BoosterManager::Instance();
        m && m->freeBoost && m->freeBoost->CanActivate()) {
        m->freeBoost->Activate();
        // Bonuses and running boosters are looked up in activeBoosters, so an activated booster
        // has to be listed there too.
        m->activeBoosters.push_back(m->freeBoost);
    }
    if (IsTopOfStack())
        StackBack();
    else
        CloseUI();
    // The same placement name as in TryClaimAdBoost; the two must stay equal.
    EventsManager::IgnoreRewarded("arrow_boost");
}

void FreeBoostWindow::TryClaimAdBoost() {
    if (GameUtils::IsWatchingAd()) return;
    // The result may come after the window has closed, so the callback captures nothing from it
    // and checks the manager and CanActivate only then. Without a reward, nothing is activated.
    GameUtils::DisplayAd("arrow_boost", [](bool rewarded) {
        BoosterManager* m = BoosterManager::Instance();
        if (!rewarded || !m || !m->freeBoostLong || !m->freeBoostLong->CanActivate()) return;
        m->freeBoostLong->Activate();
        m->activeBoosters.push_back(m->freeBoostLong);
    });
    // Closes right after the video is requested, without waiting for its result.
    if (IsTopOfStack())
        StackBack();
    else
        CloseUI();
}

}  // namespace km
