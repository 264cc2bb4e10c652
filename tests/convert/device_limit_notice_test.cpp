// The status bar's first panel on a device profile: a size or video bitrate above the device's
// limits is named as soon as the user chooses it, and only "Ready" or such a sentence gives way.
#include "convert/device_limit_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert_bench.h"
#include "profiles/device_limits.h"

namespace tavero::testing {
namespace {

using Choice = std::pair<window::TComboBox window::TForm1::*, const char*>;

constexpr auto kProfile = &window::TForm1::ComboOutputFormat;
constexpr auto kCodec = &window::TForm1::ComboVideoCodec;
constexpr auto kSize = &window::TForm1::ComboVideoSize;
constexpr auto kBitrate = &window::TForm1::ComboVideoBitrate;

constexpr const char* kReady = window::kReadyText;
constexpr const char* kIPodH264 =
    "The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps will be used";
constexpr const char* kIPhoneSize = "The iPhone plays pictures up to 640x480: 640x360 will be used";

// Chooses `text` in the combo as the user would; false when the list does not hold it.
bool choose(window::TForm1& form, const Choice& choice) {
    window::TComboBox& combo = form.*choice.first;
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.items()[static_cast<std::size_t>(i)] == choice.second) {
            combo.userSelect(i);
            return true;
        }
    }
    return false;
}

std::string panel0(const ConvertBench& b) {
    return b.form.StatusBar1.panelText(0);
}

struct NoticeCase {
    const char* name;
    const char* before;  // the first panel's text before the choices
    std::vector<Choice> choices;
    std::string after;
};

const NoticeCase kCases[] = {
    {"bitrate above the iPod's H.264",
     kReady,
     {{kProfile, "iPod (*.mp4)"}, {kCodec, "h264"}, {kBitrate, "2500 Kbps"}},
     kIPodH264},
    {"size above the iPhone's, in the picture's shape",
     kReady,
     {{kProfile, "iPhone (*.mp4)"}, {kBitrate, "1200 Kbps"}, {kSize, "720 x 404"}},
     kIPhoneSize},
    {"size above the Samsung's MPEG-4",
     kReady,
     {{kProfile, "Samsung Galaxy Series (*.mp4)"}, {kCodec, "mpeg4"}, {kSize, "1920x1080"}},
     "The Samsung Galaxy plays pictures up to 1280x720: 1280x720 will be used"},
    {"size and bitrate both above: one sentence after the other",
     kReady,
     {{kProfile, "iPhone (*.mp4)"},
      {kCodec, "h264"},
      {kBitrate, "2500 Kbps"},
      {kSize, "720 x 404"}},
     std::string(kIPhoneSize) +
         ". The iPhone plays H.264 video up to 1500 Kbps: 1500 Kbps will be used"},
    {"within the iPod's MPEG-4",
     kReady,
     {{kProfile, "iPod (*.mp4)"}, {kBitrate, "2500 Kbps"}},
     kReady},
    {"within the Samsung's H.264",
     kReady,
     {{kProfile, "Samsung Galaxy Series (*.mp4)"},
      {kCodec, "h264"},
      {kSize, "1920x1080"},
      {kBitrate, "6000 Kbps"}},
     kReady},
    {"a profile made for no device",
     kReady,
     {{kProfile, "MP4 - MPEG4 Video (*.mp4)"},
      {kCodec, "h264"},
      {kSize, "1920 x 1080"},
      {kBitrate, "6000 Kbps"}},
     kReady},
    {"a run's summary stays",
     "2 converted, 1 failed",
     {{kProfile, "iPod (*.mp4)"}, {kCodec, "h264"}, {kBitrate, "2500 Kbps"}},
     "2 converted, 1 failed"},
    {"the refused close's text stays",
     app::Application::kStopBeforeClosing,
     {{kProfile, "iPod (*.mp4)"}, {kCodec, "h264"}, {kBitrate, "1200 Kbps"}},
     app::Application::kStopBeforeClosing},
};

TEST(DeviceLimitNotice, ChoicesAgainstTheDevicesLimits) {
    for (const NoticeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ConvertBench b;
        b.form.StatusBar1.setPanelText(0, c.before);
        for (const Choice& choice : c.choices) {
            ASSERT_TRUE(choose(b.form, choice)) << choice.second;
        }
        EXPECT_EQ(panel0(b), c.after);
        if (c.before == std::string(kReady)) {
            EXPECT_EQ(convert::deviceLimitNotice(b.form), c.after == kReady ? "" : c.after);
        }
    }
}

TEST(DeviceLimitNotice, GoesBackToReadyOnceTheChoicesAreWithin) {
    ConvertBench b;
    const std::pair<Choice, std::string> steps[] = {
        {{kProfile, "iPod (*.mp4)"}, kReady},
        // The panel's 2500 Kbps is within the iPod's MPEG-4, not its H.264.
        {{kCodec, "h264"}, kIPodH264},
        {{kBitrate, "1200 Kbps"}, kReady},
        {{kBitrate, "2500 Kbps"}, kIPodH264},
        {{kCodec, "mpeg4"}, kReady},
        {{kCodec, "h264"}, kIPodH264},
        // Another device's panel, whose defaults are within its limits.
        {{kProfile, "iPhone (*.mp4)"}, kReady},
        {{kCodec, "h264"}, "The iPhone plays H.264 video up to 1500 Kbps: 1500 Kbps will be used"},
        {{kProfile, "AVI - Audio Video Interleave (*.avi)"}, kReady},
    };
    for (const auto& [choice, expected] : steps) {
        ASSERT_TRUE(choose(b.form, choice)) << choice.second;
        EXPECT_EQ(panel0(b), expected) << "after " << choice.second;
    }
}

TEST(DeviceLimitNotice, EveryDeviceProfilesOwnDefaultsAreWithinItsLimits) {
    ConvertBench b;
    for (const profiles::DeviceLimits& device : profiles::kDeviceLimitsTable) {
        ASSERT_TRUE(choose(b.form, {kProfile, device.profile})) << device.profile;
        EXPECT_EQ(panel0(b), kReady) << device.profile;
    }
}

TEST(DeviceLimitNotice, TheRunsTextsAreNotOverwritten) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    ASSERT_TRUE(choose(b.form, {kProfile, "iPod (*.mp4)"}));
    ASSERT_TRUE(choose(b.form, {kCodec, "h264"}));
    ASSERT_TRUE(choose(b.form, {kBitrate, "2500 Kbps"}));
    ASSERT_EQ(panel0(b), kIPodH264);

    // The run takes the panel over from its start; the row's note says what the panel said.
    b.form.ButtonConvert.userClick();
    EXPECT_NE(panel0(b), kIPodH264);
    b.encoder.finish(false);
    b.tp.loop.advance(1000);
    ASSERT_TRUE(b.form.ButtonConvert.enabled());
    EXPECT_EQ(b.form.ListView1.item(0).note,
              "The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of 2500 Kbps");
    const std::string summary = panel0(b);
    ASSERT_NE(summary, kReady);

    // Neither a choice above the limits nor one within takes the run's summary away.
    ASSERT_TRUE(choose(b.form, {kBitrate, "2500 Kbps"}));
    EXPECT_EQ(panel0(b), summary);
    ASSERT_TRUE(choose(b.form, {kBitrate, "512 Kbps"}));
    EXPECT_EQ(panel0(b), summary);
}

}  // namespace
}  // namespace tavero::testing
