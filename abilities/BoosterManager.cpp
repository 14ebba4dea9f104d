/*
 * Runs timed boosters from purchase to expiry and shows the recurring free offer. A purchase
 * checks that no booster of the same class runs, calls Activate, which stores the length and end
 * time and starts the effect, and then puts the booster in activeBoosters. Update ticks that list
 * and drops whatever reports itself over, while watched videos push the end times back through
 * each booster's subscription function. The save holds the end times, so Start can rebuild the
 * running set. Activate does not touch the list itself: each caller must add the booster straight
 * afterwards, or it is neither ticked nor seen as running.
 */
#include "abilities/BoosterManager.h"

#include <algorithm>
#include <cmath>

#include "battle/BattleSounds.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "presentation/AnimateUI.h"
#include "presentation/GraphicsSwitch.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"

namespace km {

KM_REGISTER_COMPONENT(BoosterIconDisplayer);
KM_REGISTER_COMPONENT(BoosterManager);

void BoosterIconDisplayer::Visit(FieldVisitor& v) {
    v.Field("timer", timer);
    v.Field("image", image);
}

// ---------------------------------------------------------------------------------------
// Booster

namespace {
// DateTime's zero: year 1, the store's "never".
constexpr DateTime kNever{};
}  // namespace

// Read from the save each time, with no copy in the booster, so a change through SetEndTime shows
// in the next DurationLeft.
DateTime Booster::EndTime() const {
    return SaveHandler::GetSavedDatetime(SaveKey(), kNever);
}

// Not a quick save: the throttled write within two seconds is soon enough for an end time.
void Booster::SetEndTime(DateTime value) {
    SaveHandler::SetDateTime(SaveKey(), value, false);
}

float Booster::DurationLeft() const {
    return static_cast<float>(EndTime().SecondsSince(Utils::DateTimeNowCached()));
}

// typeid on a reference gives the object's real class, so speedAds and speedDiamonds block each
// other although their names differ. Without a manager nothing can be activated.
bool Booster::CanActivate() const {
    BoosterManager* manager = BoosterManager::Instance();
    if (!manager) return false;
    const Booster& self = *this;
    return manager->RunningOfKind(typeid(self)) == nullptr;
}

float Booster::BoughtLength() const {
    return SaveHandler::GetSavedFloat(LengthKey(), FullDuration());
}

// The length is read once, so the stored length and the end time agree even if the remote value
// changes. With a length of 600 bought at 12:00:00, the save gets 600 and an end of 12:10:00.
void Booster::Activate() {
    const float length = FullDuration();
    SaveHandler::SetFloat(LengthKey(), length, false);
    SetEndTime(Utils::DateTimeNowCached().AddSeconds(length));
    Init();
    BattleSounds::Play("boosterStart");
}

void Booster::Init() {
    BoosterManager* manager = BoosterManager::Instance();
    if (!manager || active_) return;
    // Set before OnBegin, because an arrow booster fires its first volley from there and
    // VolleyStep refuses to run while inactive.
    active_ = true;
    // CreateIcon may return null; the booster then runs without an icon, and Tick and OnEnd check
    // for that.
    displayer = Ref<BoosterIconDisplayer>(manager->CreateIcon(*this));
    OnBegin();
}

// Held to what was bought, not to today's remote length: a length lowered by a fetch while the
// booster runs must not cut short time already paid for. A watched video's seconds never
// take it past that either, as they only give back time that passed during the video.
void Booster::HoldToBoughtLength() {
    // A bought length of 0 or less sets no limit. Otherwise, with 600 bought and the clock set
    // back an hour when 500 were left, DurationLeft gives 4100 and the end is pulled in to 600
    // seconds from now.
    const float bought = BoughtLength();
    if (bought > 0 && DurationLeft() > bought)
        SetEndTime(Utils::DateTimeNowCached().AddSeconds(bought));
}

bool Booster::Resume() {
    // An end exactly at the present moment counts as over here.
    if (EndTime() <= Utils::DateTimeNowCached()) return false;
    HoldToBoughtLength();
    Init();
    return true;
}

bool Booster::Tick() {
    // Comes before the time is read, so the icon shows the limited value.
    HoldToBoughtLength();
    const float left = DurationLeft();
    if (BoosterIconDisplayer* icon = displayer.Get())
        if (Timer* t = icon->timer.Get()) t->ShowTime(std::max(0.0f, left));
    // During a video an expired booster stays in the list with its icon at 0, so the video's
    // length can still revive it. With 5 seconds left and a 30 second video it falls to -25, and
    // the report brings it back to 5.
    if (left < 0 && !GameUtils::IsWatchingAd()) {
        OnEnd();
        return true;
    }
    return false;
}

void Booster::OnBegin() {
    // Capturing `this` works because the function is a member of the same booster and goes with
    // it. OnEnd clears it, so an ended booster takes no more video time.
    adManagerSubscriptionFunction = [this](float seconds) {
        SetEndTime(EndTime().AddSeconds(seconds));
    };
}

// The end time stays in the save; being in the past, it keeps Resume from starting the booster
// again.
void Booster::OnEnd() {
    adManagerSubscriptionFunction = nullptr;
    active_ = false;
    if (BoosterIconDisplayer* icon = displayer.Get())
        icon->gameObject()->scene().Destroy(icon->gameObject());
    displayer = {};
}

void SpeedBooster::OnBegin() {
    Booster::OnBegin();
    if (GameManager* gm = GameManager::Instance()) {
        // Multiplied, not assigned, so other factors in the timescale survive: 1 becomes 2 at
        // potency 2, and OnEnd divides it back to 1.
        gm->timescale *= potency;
        applied_ = true;
    }
}

void SpeedBooster::OnEnd() {
    Booster::OnEnd();
    GameManager* gm = GameManager::Instance();
    // Divides only if OnBegin really multiplied, as there may have been no game state at that
    // time.
    if (gm && applied_) gm->timescale /= potency;
    applied_ = false;
}

void ArrowBooster::OnBegin() {
    Booster::OnBegin();
    // The counter and the start time must be reset before VolleyStep, which computes the next
    // volley's moment from both.
    volleysFired = 0;
    startedAt_ = Time::unscaledTime();
    VolleyStep();
}

// Leaves the booster active and its end time alone, so the manager can use it on its way out
// without ending the purchase.
void ArrowBooster::StopVolleys() {
    Utils::RemoveTimeout(next_);
    next_ = {};
}

void ArrowBooster::OnEnd() {
    StopVolleys();
    Booster::OnEnd();
}

void ArrowBooster::VolleyStep() {
    BoosterManager* manager = BoosterManager::Instance();
    if (!manager || !IsActive()) return;
    ++volleysFired;
    if (manager->volleySource) manager->volleySource->ArrackRandom();
    // Keeps the division below from a zero or negative rate; such a booster fires its first volley
    // only.
    if (potency <= 0) return;
    const float period = 1.0f / potency;
    // The chain stops when the next volley would fall on or after the end.
    if (DurationLeft() <= period) return;
    // Timeouts run at frame boundaries, so each one comes a little late; aiming at the next
    // volley's own moment keeps potency volleys a second whatever the frame rate.
    const float due =
        static_cast<float>(volleysFired) * period - (Time::unscaledTime() - startedAt_);
    // The manager owns this booster for as long as it exists; the timeout is removed when the
    // booster ends and when the manager goes.
    next_ = Utils::SetTimeout([this] { VolleyStep(); }, std::clamp(due, 0.001f, period));
}

// ---------------------------------------------------------------------------------------
// BoosterManager

void BoosterManager::Visit(FieldVisitor& v) {
    v.Field("boosterIconParents", boosterIconParents);
    v.TemplateField("boosterIconDisplayer", boosterIconDisplayer);
    v.Field("icons", icons);
    v.Field("freeBooster", freeBooster);
    v.Field("freeBoosterFill", freeBoosterFill);
    v.Field("shopWindow", shopWindow);
    v.Field("shopButton", shopButton);
    v.Field("freeBoostWindow", freeBoostWindow);
}

void BoosterManager::Awake() {
    instance_ = Ref<BoosterManager>(this);
    activeBoosters.clear();
    Ref<BoosterManager> self(this);
    // Every report goes to the boosters running at that moment. The id is kept for OnDestroy,
    // which must unsubscribe.
    adTimeSubscription_ = GameUtils::SubscribeToAdTime([self](float seconds) {
        if (BoosterManager* m = self.Get()) m->ReportAdTime(seconds);
    });
    auto opens = [](Button* button, const Ref<AnimateUI>& panel) {
        if (!button) return;
        // The panel is captured as a Ref and resolved at the tap, so an unset panel makes the tap
        // do nothing.
        button->onClick.AddListener([panel] {
            if (AnimateUI* p = panel.Get()) p->OpenInStack();
        });
    };
    opens(shopButton.Get(), shopWindow);
    if (AnimateUI* offer = freeBooster.Get())
        opens(offer->gameObject()->GetComponent<Button>(), freeBoostWindow);
}

// The names form the save keys, so changing one loses track of a purchase still running under the
// old name. Lengths are passed as functions, which lets a remote value fetched later apply to the
// next activation without rebuilding the boosters.
void BoosterManager::CreateBoosters() {
    auto boostersTime = [] {
        return static_cast<float>(static_cast<int>(RemoteConfig::boostersTime));
    };
    freeBoost = std::make_shared<ArrowBooster>(
        "free_dmg", 6.0f, [] { return static_cast<float>(RemoteConfig::freeBoosterDMGFree); });
    freeBoostLong = std::make_shared<ArrowBooster>(
        "free_dmg_long", 10.0f, [] { return static_cast<float>(RemoteConfig::freeBoosterDMGAd); });
    speedAds = std::make_shared<SpeedBooster>("speed_ad", 2.0f, boostersTime);
    speedDiamonds = std::make_shared<SpeedBooster>("speed_diamond", 2.0f, boostersTime);
    earnAd = std::make_shared<GoldBooster>("gold_ad", 2.0f, boostersTime);
    earnDiamonds = std::make_shared<GoldBooster>("gold_diamond", 2.0f, boostersTime);
    dmgAds = std::make_shared<DamageBooster>("dmg_ad", 1.5f, boostersTime);
    dmgDiamonds = std::make_shared<DamageBooster>("dmg_diamond", 1.5f, boostersTime);
    // The only length not taken from the remote configuration: 172800 seconds, or 48 hours.
    earnSuperlong =
        std::make_shared<GoldBooster>("gold_long", 1.5f, [] { return kLongGoldDuration; });
}

// Boosters bought in an earlier run come back with their stored end times, in the order the
// shop lists them. Two of one kind can only both be stored after a damaged save; the first
// one wins and the other waits for its end.
void BoosterManager::Start() {
    // Must exist before Update gets past its freeBoost check, since it is read there without a
    // test. CreateBoosters, which sets freeBoost, therefore comes second.
    freeBoostLeft = std::make_unique<AnimateFloat>(0.0f, kFreeBoostShown, false);
    CreateBoosters();
    for (const auto& b : std::initializer_list<std::shared_ptr<Booster>>{
             freeBoost, freeBoostLong, speedAds, speedDiamonds, earnAd, earnDiamonds, dmgAds,
             dmgDiamonds, earnSuperlong}) {
        // Each resumed booster joins the list at once, so the CanActivate of the next one in line
        // already sees it.
        if (b->CanActivate() && b->Resume()) activeBoosters.push_back(b);
    }
    ScheduleNextFreeBoost();
    // The game state shows the shop's button from level 4 on; content cannot point from the
    // game state's template into this one, so the button is handed over here.
    if (GameManager* gm = GameManager::Instance(); gm && !gm->boosterButton.Get())
        if (Button* shop = shopButton.Get())
            if (GameObject* holder = shop->gameObject()->parent())
                if (auto* look = holder->GetComponent<GraphicsSwitch>())
                    gm->boosterButton = Ref<GraphicsSwitch>(look);
}

void BoosterManager::OnDestroy() {
    // The timeouts are process-wide; nothing of this manager may run after it.
    for (const auto& b : activeBoosters)
        if (auto* arrow = dynamic_cast<ArrowBooster*>(b.get())) arrow->StopVolleys();
    Utils::RemoveTimeout(ignoredOffer_);
    GameUtils::UnsubscribeAdTime(adTimeSubscription_);
    adTimeSubscription_ = 0;
}

// Compares exact classes, so a class derived from a kind would count as another kind and could run
// beside it. The pointer is borrowed from the list and is good only while the booster lives.
const Booster* BoosterManager::RunningOfKind(const std::type_info& kind) const {
    for (const auto& b : activeBoosters) {
        if (!b) continue;
        const Booster& booster = *b;
        if (typeid(booster) == kind) return b.get();
    }
    return nullptr;
}

BoosterIconDisplayer* BoosterManager::CreateIcon(const Booster& booster) {
    // Arrow boosters use row 1 and the others row 0, so the content needs two parents for all
    // icons to show. A negative id would turn into a huge row and fail the range check.
    const size_t row = static_cast<size_t>(booster.DisplayerParentID());
    if (boosterIconDisplayer.empty() || row >= boosterIconParents.size()) return nullptr;
    GameObject* parent = boosterIconParents[row].Get();
    if (!parent) return nullptr;
    GameObject* icon = ContentLibrary::Get().Instantiate(gameObject()->scene(),
                                                         boosterIconDisplayer, {}, {}, parent);
    if (!icon) return nullptr;
    auto* shown = icon->GetComponent<BoosterIconDisplayer>();
    if (!shown) {
        Log::Error("BoosterManager: the icon template '" + boosterIconDisplayer +
                   "' has no BoosterIconDisplayer");
        gameObject()->scene().Destroy(icon);
        return nullptr;
    }
    const size_t picture = static_cast<size_t>(booster.IconNo());
    // A picture number outside the list leaves the template's own sprite in place.
    if (Image* image = shown->image.Get(); image && picture < icons.size())
        image->SetSprite(icons[picture]);
    return shown;
}

void BoosterManager::ReportAdTime(float seconds) {
    // Works on a copy of the list made of weak pointers, so the reporting loop neither walks the
    // live list nor keeps a booster alive.
    std::vector<std::weak_ptr<Booster>> all(activeBoosters.begin(), activeBoosters.end());
    ReportAdTime(seconds, all);
}

void BoosterManager::ReportAdTime(float seconds, const std::vector<std::weak_ptr<Booster>>& to) {
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(seconds > 0)) return;
    for (const auto& weak : to)
        if (auto b = weak.lock(); b && b->IsActive() && b->adManagerSubscriptionFunction)
            b->adManagerSubscriptionFunction(seconds);
}

void BoosterManager::Update() {
    // Tick does the booster's whole frame, including OnEnd, and serves as the removal test.
    // Nothing it calls may add to or remove from activeBoosters, because the vector is being
    // compacted at that moment; entries already moved from may be null, which RunningOfKind allows
    // for.
    std::erase_if(activeBoosters,
                  [](const std::shared_ptr<Booster>& b) { return !b || b->Tick(); });
    if (!freeBoost) return;  // not started yet

    // The countdown stands still while any arrow booster runs, the long one included, as both
    // share a class.
    if (freeBoost->CanActivate()) timeToBoost -= Time::unscaledDeltaTime();
    if (GameManager* gm = GameManager::Instance())
        if (AnimateUI* veil = gm->blackBackground.Get(); veil && veil->isOpen)
            timeToBoost = std::max(1.0f, timeToBoost);
    if (timeToBoost < 0) ShowFreeOffer();

    // The remaining share drives both the window and the fill, so setting it to 0 anywhere is
    // enough to close the offer on the next Update.
    const float left = freeBoostLeft->Current();
    if (AnimateUI* offer = freeBooster.Get()) {
        if (left > 0 && !offer->isOpen) offer->OpenUI();
        if (left <= 0 && offer->isOpen) offer->CloseUI();
    }
    if (Image* fill = freeBoosterFill.Get()) fill->SetFillAmount(left);
}

void BoosterManager::ShowFreeOffer() {
    // Must come first, as it also zeroes the share that the next two lines set to 1 and start
    // running down. The 120 seconds thus count from the moment the offer appears, not from its
    // end.
    ScheduleNextFreeBoost();
    freeBoostLeft->SetInstant(1);
    freeBoostLeft->Set(0);
    freeBoostTapped = false;
    BattleSounds::Play("free_boost_avalible");
    // Drops the previous offer's pending check, so it cannot judge this offer by the flag just
    // reset.
    Utils::RemoveTimeout(ignoredOffer_);
    Ref<BoosterManager> self(this);
    ignoredOffer_ = Utils::SetTimeout(
        [self] {
            BoosterManager* m = self.Get();
            // An offer counts as ignored if freeBoostTapped is still false when its 8 seconds are
            // up.
            if (m && !m->freeBoostTapped) EventsManager::IgnoreRewardedWindow("arrow_boost");
        },
        kFreeBoostShown);
}

bool BoosterManager::FreeOfferShown() {
    return freeBoostLeft && freeBoostLeft->Current() > 0;
}

void BoosterManager::ScheduleNextFreeBoost() {
    // Also withdraws an offer on show; before Start there is none to withdraw.
    if (freeBoostLeft) freeBoostLeft->SetInstant(0);
    timeToBoost = kFreeBoostPeriod;
}

void BoosterManager::TryClaimFreeBoost() {
    if (!freeBoost || !freeBoost->CanActivate()) return;
    // Hides the offer at once. The countdown is left as ShowFreeOffer restarted it, and Update
    // holds it while the booster runs.
    if (freeBoostLeft) freeBoostLeft->SetInstant(0);
    freeBoost->Activate();
    activeBoosters.push_back(freeBoost);
}

// Checks before the video, so none is shown for a booster that could not start. The callback
// arrives later and holds only weak references, so it does nothing if the manager or the booster
// has gone.
void BoosterManager::TryBuyAd(const std::shared_ptr<Booster>& booster, std::string_view placement) {
    if (!booster || GameUtils::IsWatchingAd() || !booster->CanActivate()) return;
    Ref<BoosterManager> self(this);
    std::weak_ptr<Booster> weak = booster;
    GameUtils::DisplayAd(placement, [self, weak](bool rewarded) {
        BoosterManager* m = self.Get();
        auto b = weak.lock();
        // Another booster of the kind may have started while the video ran.
        if (!rewarded || !m || !b || !b->CanActivate()) return;
        b->Activate();
        m->activeBoosters.push_back(b);
    });
}

void BoosterManager::TryBuyDiamond(const std::shared_ptr<Booster>& booster, int price,
                                   std::string_view item) {
    // Tested before the spending, so no diamonds go on a booster that another of its class blocks.
    // The spending is the last step that can fail.
    if (!booster || !booster->CanActivate()) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->TrySpendDiamonds(price, item)) return;
    booster->Activate();
    activeBoosters.push_back(booster);
}

void BoosterManager::TryBuyAdSpeedBoost() {
    TryBuyAd(speedAds, "booster_double_speed");
}
void BoosterManager::TryBuyAdGoldBoost() {
    TryBuyAd(earnAd, "booster_double_money");
}
void BoosterManager::TryBuyAdDmgBoost() {
    TryBuyAd(dmgAds, "booster_double_damage");
}

void BoosterManager::TryBuyDiamondSpeedBoost() {
    if (!speedDiamonds || !speedDiamonds->CanActivate()) return;
    // A free one still goes through TrySpendDiamonds with a price of 0, and the flag is cleared
    // only after that succeeds, so a refused attempt keeps the free booster.
    const int price = OneFreeBoost ? 0 : static_cast<int>(RemoteConfig::boosterSpeedPrice);
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->TrySpendDiamonds(price, "booster_double_speed")) return;
    OneFreeBoost = false;
    speedDiamonds->Activate();
    activeBoosters.push_back(speedDiamonds);
}
void BoosterManager::TryBuyDiamondGoldBoost() {
    TryBuyDiamond(earnDiamonds, RemoteConfig::boosterEarnPrice, "booster_double_money");
}
void BoosterManager::TryBuyDiamondDmgBoost() {
    TryBuyDiamond(dmgDiamonds, RemoteConfig::boosterDMGPrice, "booster_double_damage");
}
void BoosterManager::TryBuyLongGoldBoost() {
    // It is a GoldBooster like the shorter ones, so it cannot be bought while one of them runs and
    // shuts them out for its own 48 hours.
    TryBuyDiamond(earnSuperlong, RemoteConfig::booster24Price, "booster_long");
}

// These queries give false until Start has created the boosters. They test only whether the class
// is free, not whether the player can pay, so the ad and diamond answers for one kind agree.
bool BoosterManager::CanBuyAdGoldBoost() const {
    return earnAd && earnAd->CanActivate();
}
bool BoosterManager::CanBuyDiamondGoldBoost() const {
    return earnDiamonds && earnDiamonds->CanActivate();
}
bool BoosterManager::CanBuyLongGoldBoost() const {
    return earnSuperlong && earnSuperlong->CanActivate();
}
bool BoosterManager::CanBuyAdSpeedBoost() const {
    return speedAds && speedAds->CanActivate();
}
bool BoosterManager::CanBuyDiamondSpeedBoost() const {
    return speedDiamonds && speedDiamonds->CanActivate();
}
bool BoosterManager::CanBuyAdDmgBoost() const {
    return dmgAds && dmgAds->CanActivate();
}
bool BoosterManager::CanBuyDiamondDmgBoost() const {
    return dmgDiamonds && dmgDiamonds->CanActivate();
}

}  // namespace km
