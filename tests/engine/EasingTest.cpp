/*
 * Checks how animation curves move between their keys under each named easing, and how bad easing
 * names are reported. Clips are parsed from JSON built in the tests and sampled at chosen times,
 * with no scene or animator running. One table-driven test covers an easing set for a whole curve,
 * and another covers keys that bring their own. The last test goes through a content library and a
 * controller instead, so that messages carry the clip's file name and the path inside it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Easing.h"

namespace km {
namespace {

using nlohmann::json;

// The file name only labels messages, since the document is passed in directly. Problems are added
// to `errors`, which the caller should look at along with the result.
std::shared_ptr<const AnimationClip> ParseClip(const json& doc, std::vector<std::string>& errors) {
    return AnimationClip::Parse(doc, "clips/ease.json", errors);
}

// A float curve from 10 at 0 s to 30 at 2 s with one easing.
std::shared_ptr<const AnimationClip> EasedClip(const std::string& easing) {
    // Each key is [time, value]. The property is a single number, so the samples below read it
    // from f[0].
    json doc = {{"length", 2},
                {"curves",
                 {{{"property", "sortingOrder"},
                   {"interpolation", easing},
                   {"keys", {{0, 10}, {2, 30}}}}}}};
    std::vector<std::string> errors;
    auto clip = ParseClip(doc, errors);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return clip;
}

// Expected values are 10 + 20 * eased(t). For easeIn at a quarter, 0.25 cubed is 0.015625, which
// gives 10.3125; at the middle, 0.125 gives 12.5. Back and elastic curves may leave the range from
// 10 to 30.
struct EasedCase {
    const char* easing;
    float atQuarter;  // the curve's value a quarter of the way, at 0.5 s
    float atMiddle;   // and halfway, at 1 s
};

class EasedClipTest : public ::testing::TestWithParam<EasedCase> {};

TEST_P(EasedClipTest, QuarterAndMidpointFollowTheEasingAndTheEndsHitTheKeys) {
    const EasedCase& c = GetParam();
    auto clip = EasedClip(c.easing);
    ASSERT_NE(clip, nullptr);
    const auto& curve = clip->curves()[0];
    EXPECT_NEAR(AnimationClip::Sample(curve, 0.5f).f[0], c.atQuarter, 1e-4f);
    EXPECT_NEAR(AnimationClip::Sample(curve, 1.0f).f[0], c.atMiddle, 1e-4f);
    EXPECT_FLOAT_EQ(AnimationClip::Sample(curve, 0.0f).f[0], 10.0f);
    // The end key is hit even by "step", which still gives 10 at both inner samples.
    EXPECT_FLOAT_EQ(AnimationClip::Sample(curve, 2.0f).f[0], 30.0f);
}

// Cubic ease in/out; back overshoots by 1.70158; elastic swings die away by 1024.
INSTANTIATE_TEST_SUITE_P(
    Easings, EasedClipTest,
    ::testing::Values(EasedCase{"linear", 15.0f, 20.0f}, EasedCase{"step", 10.0f, 10.0f},
                      EasedCase{"easeIn", 10.3125f, 12.5f}, EasedCase{"easeOut", 21.5625f, 27.5f},
                      EasedCase{"easeInOut", 11.25f, 20.0f},
                      EasedCase{"backIn", 8.717269f, 8.24605f},
                      EasedCase{"backOut", 26.348194f, 31.75395f},
                      EasedCase{"elasticIn", 9.889515f, 9.6875f},
                      EasedCase{"elasticOut", 28.232233f, 30.3125f}),
    [](const ::testing::TestParamInfo<EasedCase>& info) { return std::string(info.param.easing); });

TEST(EasingTest, AKeyMayEaseItsOwnPartOfTheCurve) {
    // A third element in a key sets the easing from that key to the next; a key without one falls
    // back to the curve's "interpolation".
    json doc = json::parse(R"({ "length": 3, "curves": [
      { "property": "sortingOrder", "interpolation": "easeOut",
        "keys": [[0, 0, "easeIn"], [1, 1], [2, 0, "step"], [3, 1]] },
      { "property": "active", "interpolation": "easeIn", "keys": [[0, false], [1, true, "linear"], [2, false]] } ] })");
    std::vector<std::string> errors;
    auto clip = ParseClip(doc, errors);
    ASSERT_NE(clip, nullptr) << errors.front();
    const auto& number = clip->curves()[0];
    EXPECT_NEAR(AnimationClip::Sample(number, 0.5f).f[0], 0.125f, 1e-5f) << "its own easing";
    // Halfway, easeOut has covered 0.875 of the way from 1 down to 0, which leaves 0.125. easeIn
    // going up gives the same number above, as 0.5 cubed.
    EXPECT_NEAR(AnimationClip::Sample(number, 1.5f).f[0], 0.125f, 1e-5f)
        << "the curve's easing, going down";
    EXPECT_EQ(AnimationClip::Sample(number, 2.9f).f[0], 0.0f) << "a stepped part holds";
    // Flags step whatever their keys say.
    const auto& flag = clip->curves()[1];
    // Just short of the next key, so an eased value would be close to true by now.
    EXPECT_FALSE(AnimationClip::Sample(flag, 0.99f).AsBool());
    EXPECT_TRUE(AnimationClip::Sample(flag, 1.5f).AsBool());
}

TEST(EasingTest, BadEasingNamesAreReportedWithFileAndPath) {
    auto library = std::make_shared<ContentLibrary>();
    library->AddDocument(
        "fade", json::parse(R"({ "states": [ { "name": "Only", "clip": "clips/fade" } ] })"));
    // The last key has four elements, so it is reported for its shape and not for its easing.
    library->AddDocument("clips/fade", json::parse(R"({ "length": 1, "curves": [
      { "property": "sortingOrder", "interpolation": "bouncy", "keys": [[0, 0], [1, 1]] },
      { "property": "sortingOrder", "interpolation": 2, "keys": [[0, 0], [1, 1]] },
      { "property": "sortingOrder", "interpolation": "EaseIn", "keys": [[0, 0], [1, 1]] },
      { "property": "scale", "keys": [[0, [1, 1]], [0.5, [2, 2], "easeSideways"], [1, [1, 1], "linear", 4]] } ] })"));
    std::vector<std::string> errors;
    EXPECT_EQ(AnimatorController::Load(*library, "fade", errors), nullptr);
    const std::string names = "; one of " + Easings::NameList();
    const std::vector<std::string> expected = {
        "clips/fade.json: curves[0].interpolation: unknown easing \"bouncy\"" + names,
        "clips/fade.json: curves[1].interpolation: unknown easing 2" + names,
        "clips/fade.json: curves[2].interpolation: unknown easing \"EaseIn\"" + names,
        "clips/fade.json: curves[3].keys[1][2]: unknown easing \"easeSideways\"" + names,
        "clips/fade.json: curves[3].keys[2]: expected [time, value] or [time, value, easing]",
    };
    // Comparing the whole list shows that loading does not stop at the first problem and reports
    // them in document order.
    EXPECT_EQ(errors, expected);
    // The expected messages take their names from NameList itself, so the list's content is pinned
    // separately here.
    EXPECT_NE(
        names.find(
            "linear, step, easeIn, easeOut, easeInOut, backIn, backOut, elasticIn, elasticOut"),
        std::string::npos)
        << names;
}

}  // namespace
}  // namespace km
