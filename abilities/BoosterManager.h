#pragma once
// Timed boosters. A booster's end is a wall-clock date in the save ("boost_<name>_expire"), so
// it runs on while the game is closed and comes back when the manager starts. One booster of
// each kind (class) runs at a time; the manager owns the nine the game sells, ticks the
// running ones, adds the length of every watched video to them and offers the free arrow
// booster every two minutes.
//
// Kinds: damage boosters multiply hero damage (CurentDamageBonus), gold boosters earned gold
// (GoldIncomeBonus), speed boosters the game state's timescale, and arrow boosters fire arrow
// rain volleys at random enemies through the registered volley source.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/AnimateFloat.h"
#include "core/Utils.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class AnimateUI;
class Button;
class GameObject;
class Image;
class Timer;

// The small icon of a running booster: its remaining time and its picture.
class BoosterIconDisplayer : public Component {
public:
    KM_COMPONENT(BoosterIconDisplayer)
    Ref<Timer> timer;
    Ref<Image> image;
    void Visit(FieldVisitor& v) override;
};

// What an arrow booster fires with: one arrow-rain volley at a random enemy. The powerup
// manager's first powerup provides it; without one an arrow booster runs its time unarmed.
class IArrowVolleySource {
public:
    virtual ~IArrowVolleySource() = default;
    virtual void ArrackRandom() = 0;
};

class Booster {
public:
    using Duration = std::function<float()>;
    virtual ~Booster() = default;

    std::string name;  // the booster's name in its save key and analytics ("gold_ad")
    float potency = 1;
    Duration time;  // seconds, read at each activation (remote values may change between)
    // Set while active: adds the reported seconds of a watched video to the end time.
    std::function<void(float)> adManagerSubscriptionFunction;
    Ref<BoosterIconDisplayer> displayer;

    std::string SaveKey() const { return "boost_" + name + "_expire"; }
    // The length it was last bought for, kept beside the end time: the remote lengths may
    // change while it runs (a fetch landing, a new run starting from the defaults).
    std::string LengthKey() const { return "boost_" + name + "_length"; }
    // The earliest date when never bought.
    DateTime EndTime() const;
    void SetEndTime(DateTime value);
    // Seconds from now to the end; negative once over.
    float DurationLeft() const;
    // The full length now; 0 for a booster without a duration.
    float FullDuration() const { return time ? time() : 0.0f; }
    // The length of the running purchase: the most it may have left. A save from before the
    // length was kept gives the full length now.
    float BoughtLength() const;
    // No booster of exactly this class runs.
    bool CanActivate() const;
    bool IsActive() const { return active_; }

    virtual int DisplayerParentID() const { return 0; }
    // Shows the time left; true once over (never while a video is on screen), after OnEnd.
    virtual bool Tick();
    virtual void OnBegin();
    virtual void OnEnd();
    virtual int IconNo() const { return 0; }

    // Bought now: runs for the full duration.
    void Activate();
    // Starts running with the stored end time (a purchase, or one of an earlier run).
    void Init();
    // Back from an earlier run: runs again if its stored end lies ahead. A clock set back
    // since would stretch it past what was bought, so the rest is held to the bought length.
    bool Resume();

protected:
    Booster(std::string name, float potency, Duration time = {})
        : name(std::move(name)), potency(potency), time(std::move(time)) {}

private:
    void HoldToBoughtLength();
    bool active_ = false;
};

class DamageBooster : public Booster {
public:
    DamageBooster(std::string name, float potency, Duration time = {})
        : Booster(std::move(name), potency, std::move(time)) {}
    int IconNo() const override { return 0; }
};

class SpeedBooster : public Booster {
public:
    SpeedBooster(std::string name, float potency, Duration time = {})
        : Booster(std::move(name), potency, std::move(time)) {}
    int IconNo() const override { return 1; }
    void OnBegin() override;
    void OnEnd() override;

private:
    bool applied_ = false;  // the game state's timescale carries this booster's potency
};

class GoldBooster : public Booster {
public:
    GoldBooster(std::string name, float potency, Duration time = {})
        : Booster(std::move(name), potency, std::move(time)) {}
    int IconNo() const override { return 2; }
};

class ArrowBooster : public Booster {
public:
    ArrowBooster(std::string name, float potency, Duration time = {})
        : Booster(std::move(name), potency, std::move(time)) {}
    int IconNo() const override { return 3; }
    int DisplayerParentID() const override { return 1; }
    void OnBegin() override;
    void OnEnd() override;
    // No more volleys: the manager is going.
    void StopVolleys();

    int volleysFired = 0;  // this activation's volleys, counted whether a source fired them

private:
    void VolleyStep();
    Utils::TimeoutCallback next_;
    float startedAt_ = 0;  // unscaled seconds at the first volley
};

class BoosterManager : public Component {
public:
    KM_COMPONENT(BoosterManager)

    static BoosterManager* Instance() { return instance_.Get(); }

    static constexpr float kFreeBoostPeriod = 120;  // seconds of real time between offers
    static constexpr float kFreeBoostShown = 8;     // seconds an offer stays
    static constexpr float kLongGoldDuration = 172800;

    // ---- set in content ----
    std::vector<Ref<GameObject>>
        boosterIconParents;            // a booster's icon goes to row DisplayerParentID
    std::string boosterIconDisplayer;  // icon template id
    std::vector<std::string> icons;    // sprite ids by IconNo
    Ref<AnimateUI> freeBooster;        // the floating free offer
    Ref<Image> freeBoosterFill;
    // The shop and the button that opens it; the offer's own button opens freeBoostWindow.
    Ref<AnimateUI> shopWindow;
    Ref<Button> shopButton;
    Ref<AnimateUI> freeBoostWindow;

    // ---- state ----
    std::vector<std::shared_ptr<Booster>> activeBoosters;  // in activation order
    std::unique_ptr<AnimateFloat> freeBoostLeft;           // the offer's remaining share of life
    bool freeBoostTapped = false;
    float timeToBoost = kFreeBoostPeriod;
    bool OneFreeBoost = false;  // the next diamond speed booster costs nothing
    // Fires the arrow boosters' volleys; may be unset.
    IArrowVolleySource* volleySource = nullptr;

    std::shared_ptr<ArrowBooster> freeBoost, freeBoostLong;
    std::shared_ptr<SpeedBooster> speedAds, speedDiamonds;
    std::shared_ptr<GoldBooster> earnAd, earnDiamonds, earnSuperlong;
    std::shared_ptr<DamageBooster> dmgAds, dmgDiamonds;

    // ---- buying (bound to the shop's buttons) ----
    void TryBuyAdSpeedBoost();
    void TryBuyAdGoldBoost();
    void TryBuyAdDmgBoost();
    void TryBuyDiamondSpeedBoost();
    void TryBuyDiamondGoldBoost();
    void TryBuyDiamondDmgBoost();
    void TryBuyLongGoldBoost();
    bool CanBuyAdGoldBoost() const;
    bool CanBuyDiamondGoldBoost() const;
    bool CanBuyLongGoldBoost() const;
    bool CanBuyAdSpeedBoost() const;
    bool CanBuyDiamondSpeedBoost() const;
    bool CanBuyAdDmgBoost() const;
    bool CanBuyDiamondDmgBoost() const;

    // ---- the free offer ----
    void TryClaimFreeBoost();
    void ScheduleNextFreeBoost();
    bool FreeOfferShown();

    // Product of the potencies of the active boosters of class Kind; 1 when there are none.
    // With exactKind a class derived from Kind is another kind; without, it counts as Kind.
    template <class Kind>
    float PotencyProduct(bool exactKind) const {
        float product = 1;
        for (const auto& b : activeBoosters) {
            if (!b) continue;
            const Booster& booster = *b;
            const bool counts = exactKind ? typeid(booster) == typeid(Kind)
                                          : dynamic_cast<const Kind*>(&booster) != nullptr;
            if (counts) product *= booster.potency;
        }
        return product;
    }
    // The damage multiplier heroes get: boosters whose class is exactly DamageBooster.
    float CurentDamageBonus() const { return PotencyProduct<DamageBooster>(true); }
    // The multiplier of earned gold: every gold booster, whatever class derives from it (the
    // 48-hour one may well be its own).
    float GoldIncomeBonus() const { return PotencyProduct<GoldBooster>(false); }
    // The first running booster of exactly this kind, or null.
    const Booster* RunningOfKind(const std::type_info& kind) const;

    // Adds `seconds` to every running booster (the length of a watched video), or only to
    // those in `to`.
    void ReportAdTime(float seconds);
    void ReportAdTime(float seconds, const std::vector<std::weak_ptr<Booster>>& to);

    // Called by a booster: its icon, and its removal from the rows.
    BoosterIconDisplayer* CreateIcon(const Booster& booster);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CreateBoosters();
    void ShowFreeOffer();
    void TryBuyAd(const std::shared_ptr<Booster>& booster, std::string_view placement);
    void TryBuyDiamond(const std::shared_ptr<Booster>& booster, int price, std::string_view item);

    static inline Ref<BoosterManager> instance_;
    // Every video's length, reported through GameUtils before its reward is paid, so a booster
    // the video pays for starts whole.
    int adTimeSubscription_ = 0;
    Utils::TimeoutCallback ignoredOffer_;
};

}  // namespace km
