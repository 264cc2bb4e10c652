// The device rows against the catalogue, the panels and the standards' own levels: a row for
// every device profile and every codec its panel offers, and no row whose picture or bitrate
// the level it signals does not allow. The levels' figures are written out here on their own.
#include "profiles/device_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "profiles/catalogue.h"
#include "profiles/panels.h"

namespace tavero::profiles {
namespace {

// The catalogue's device group: its last twelve profiles.
constexpr int kFirstDeviceProfile = kProfileCount - kDeviceProfileCount;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(DeviceLimits, EveryDeviceProfileHasARowForEachCodecItsPanelOffers) {
    std::set<std::string> rows;
    for (const DeviceLimits& row : kDeviceLimitsTable) {
        EXPECT_TRUE(rows.insert(row.profile).second) << "two rows for " << row.profile;
        EXPECT_NE(findProfile(row.profile), nullptr) << row.profile;
    }
    for (int i = 0; i < kProfileCount; ++i) {
        const TheAVCodec& profile = OutputFormatTable[static_cast<std::size_t>(i)];
        SCOPED_TRACE(profile.ComboText);
        const DeviceLimits* device = findDeviceLimits(profile.ComboText);
        if (i < kFirstDeviceProfile) {
            EXPECT_EQ(device, nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        const Panel* panel = findPanel(profile.Number);
        ASSERT_NE(panel, nullptr);
        for (const std::string& codec : panel->VideoCodec.entries) {
            const std::string key = lower(codec);
            if (key == "h264") {
                EXPECT_TRUE(device->h264.has_value()) << codec;
            } else if (key == "mpeg4" || key == "xvid" || key == "divx") {
                EXPECT_TRUE(device->mpeg4.has_value()) << codec;
            }
        }
    }
}

struct Level {
    const char* name;
    int maxMacroblocks;  // a picture's 16x16 blocks
    int maxBitrate;      // bit/s
    int maxBuffer;       // bits
};

int macroblocks(const CodecLimits& limits) {
    return ((limits.maxWidth + 15) / 16) * ((limits.maxHeight + 15) / 16);
}

// ITU-T H.264 Table A-1, Baseline and Main; High allows a quarter more bitrate and buffer.
constexpr Level kH264Levels[] = {
    {"1.3", 396, 768'000, 2'000'000},      {"3.0", 1620, 10'000'000, 10'000'000},
    {"3.1", 3600, 14'000'000, 14'000'000}, {"4.0", 8192, 20'000'000, 25'000'000},
    {"4.1", 8192, 50'000'000, 62'500'000},
};
// ISO/IEC 14496-2 Simple Profile levels, as the stream header codes them ("4" is 4a).
constexpr Level kSimpleLevels[] = {
    {"3", 396, 384'000, 40 * 16384},
    {"4", 1200, 4'000'000, 80 * 16384},
    {"5", 1620, 8'000'000, 112 * 16384},
    {"6", 3600, 12'000'000, 248 * 16384},
};

template <std::size_t N>
const Level* findLevel(const Level (&levels)[N], const std::string& name) {
    for (const Level& level : levels) {
        if (name == level.name) {
            return &level;
        }
    }
    return nullptr;
}

void expectWithin(const CodecLimits& limits, const Level& level, double factor) {
    EXPECT_GT(limits.maxWidth, 0);
    EXPECT_GT(limits.maxHeight, 0);
    EXPECT_EQ(limits.maxWidth % 2, 0);
    EXPECT_EQ(limits.maxHeight % 2, 0);
    EXPECT_LE(macroblocks(limits), level.maxMacroblocks);
    EXPECT_GT(limits.maxBitrate, 0);
    EXPECT_LE(limits.maxBitrate, level.maxBitrate * factor);
    EXPECT_GT(limits.bufferSize, 0);
    EXPECT_LE(limits.bufferSize, level.maxBuffer * factor);
}

TEST(DeviceLimits, EveryRowFitsTheLevelItSignals) {
    for (const DeviceLimits& row : kDeviceLimitsTable) {
        SCOPED_TRACE(row.profile);
        if (row.h264) {
            SCOPED_TRACE("H.264");
            const std::string profile = row.h264->profile;
            EXPECT_TRUE(profile == "baseline" || profile == "main" || profile == "high") << profile;
            const Level* level = findLevel(kH264Levels, row.h264->level);
            ASSERT_NE(level, nullptr) << row.h264->level;
            expectWithin(*row.h264, *level, profile == "high" ? 1.25 : 1.0);
        }
        if (row.mpeg4) {
            SCOPED_TRACE("MPEG-4");
            EXPECT_STREQ(row.mpeg4->profile, "");
            EXPECT_EQ(row.mpeg4->referenceFrames, 0);
            const Level* level = findLevel(kSimpleLevels, row.mpeg4->level);
            ASSERT_NE(level, nullptr) << row.mpeg4->level;
            expectWithin(*row.mpeg4, *level, 1.0);
        }
    }
}

}  // namespace
}  // namespace tavero::profiles
