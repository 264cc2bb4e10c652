#include "profiles/device_limits.h"

namespace tavero::profiles {

namespace {

// Figures of the standards the rows lean on where a maker gives a profile and a level but no
// bitrate:
// - H.264 levels (ITU-T H.264 Table A-1), for Baseline and Main: 1.3 up to 396 macroblocks a
//   picture (352x288), 768 kbit/s, 2000 kbit buffer; 3.0 up to 1620 (720x576), 10 Mbit/s,
//   10 Mbit; 3.1 up to 3600 (1280x720), 14 Mbit/s, 14 Mbit; 4.0 and 4.1 up to 8192 (1920x1080),
//   20 and 50 Mbit/s, 25 and 62.5 Mbit. High allows a quarter more, so these fit it too.
// - MPEG-4 Part 2 Simple Profile levels (ISO/IEC 14496-2 Annex N): 3 up to 352x288, 384 kbit/s,
//   VBV of 40 x 16384 bits; 4a up to 640x480, 4 Mbit/s, 80 x 16384; 5 up to 720x576, 8 Mbit/s,
//   112 x 16384; 6 up to 1280x720, 12 Mbit/s, 248 x 16384.
constexpr int kSimpleVbvUnit = 16384;

// Phones that play 3GPP and 3GPP2 files: 3GPP's streaming and messaging codecs (TS 26.234,
// TS 26.140) and 3GPP2's (C.S0050) are H.263, MPEG-4 Simple Profile and H.264 Baseline. The
// profiles are what every such phone decodes; the levels are those of the VGA-screen phones
// these formats were last made for (MPEG-4 Simple Profile level 4a, H.264 Baseline level 3.0),
// so that the panel's own choices (its largest size and bitrate) stay within them. The CIF
// levels of the first 3GPP phones (Simple Profile level 3 at 384 kbit/s, H.264 level 1.3)
// would cut every default conversion.
constexpr CodecLimits kPhoneH264{.profile = "baseline",
                                 .level = "3.0",
                                 .maxWidth = 720,
                                 .maxHeight = 576,
                                 .maxBitrate = 10'000'000,
                                 .bufferSize = 10'000'000};
constexpr CodecLimits kPhoneMpeg4{.level = "4",
                                  .maxWidth = 640,
                                  .maxHeight = 480,
                                  .maxBitrate = 4'000'000,
                                  .bufferSize = 80 * kSimpleVbvUnit};

// Apple's video iPods and the first iPhone: "H.264 video, up to 1.5 Mbps, 640 by 480 pixels,
// 30 frames per second, Low-Complexity version of the H.264 Baseline Profile" and "MPEG-4
// video, up to 2.5 Mbps, 640 by 480 pixels, 30 frames per second, Simple Profile" (Apple's
// published video formats). The low-complexity Baseline is level 3.0 with one reference frame and a
// 2000 kbit buffer, as HandBrake's iPod preset writes it (level=30, ref=1, vbv-maxrate=1500,
// vbv-bufsize=2000). 640x480 at 2.5 Mbit/s is MPEG-4 Simple Profile level 4a.
constexpr CodecLimits kEarlyAppleH264{.profile = "baseline",
                                      .level = "3.0",
                                      .maxWidth = 640,
                                      .maxHeight = 480,
                                      .maxBitrate = 1'500'000,
                                      .bufferSize = 2'000'000,
                                      .referenceFrames = 1};
constexpr CodecLimits kAppleMpeg4{.level = "4",
                                  .maxWidth = 640,
                                  .maxHeight = 480,
                                  .maxBitrate = 2'500'000,
                                  .bufferSize = 80 * kSimpleVbvUnit};

// The iPad and the Apple TV from its second generation on: "H.264 video up to 720p, 30 frames
// per second, Main Profile level 3.1" (Apple's published video formats; no bitrate is given,
// so level 3.1's own) and MPEG-4 as the iPod above.
constexpr CodecLimits kAppleHdH264{.profile = "main",
                                   .level = "3.1",
                                   .maxWidth = 1280,
                                   .maxHeight = 720,
                                   .maxBitrate = 14'000'000,
                                   .bufferSize = 14'000'000};

// BlackBerry smartphones: RIM's media tables give MPEG-4 Simple Profile and H.264 Baseline with
// sizes that differ from model to model, up to the 640x480 of the later screens; the rows take
// that size with the levels that hold it (Simple Profile 4a, Baseline 3.0) and their bitrates.
constexpr CodecLimits kBlackBerryH264{.profile = "baseline",
                                      .level = "3.0",
                                      .maxWidth = 640,
                                      .maxHeight = 480,
                                      .maxBitrate = 10'000'000,
                                      .bufferSize = 10'000'000};
constexpr CodecLimits kBlackBerryMpeg4{.level = "4",
                                       .maxWidth = 640,
                                       .maxHeight = 480,
                                       .maxBitrate = 4'000'000,
                                       .bufferSize = 80 * kSimpleVbvUnit};

}  // namespace

const std::array<DeviceLimits, kDeviceProfileCount> kDeviceLimitsTable{{
    // See kPhoneH264 and kPhoneMpeg4.
    {.profile = "3GP - Mobile Video Format (*.3gp)",
     .device = "mobile phone",
     .h264 = kPhoneH264,
     .mpeg4 = kPhoneMpeg4},
    {.profile = "3G2 - Mobile Video Format (*.3g2)",
     .device = "mobile phone",
     .h264 = kPhoneH264,
     .mpeg4 = kPhoneMpeg4},
    // See kAppleHdH264 and kAppleMpeg4.
    {.profile = "Apple TV (*.mp4)",
     .device = "Apple TV",
     .h264 = kAppleHdH264,
     .mpeg4 = kAppleMpeg4},
    {.profile = "iPad (*.mp4)", .device = "iPad", .h264 = kAppleHdH264, .mpeg4 = kAppleMpeg4},
    // See kEarlyAppleH264 and kAppleMpeg4.
    {.profile = "iPhone (*.mp4)",
     .device = "iPhone",
     .h264 = kEarlyAppleH264,
     .mpeg4 = kAppleMpeg4},
    // The iPod plays AAC, MP3 and Apple's own sound, not AC-3, which its panel also offers.
    {.profile = "iPod (*.mp4)",
     .device = "iPod",
     .h264 = kEarlyAppleH264,
     .mpeg4 = kAppleMpeg4,
     .unplayedAudio = "ac3"},
    // Android's supported media formats: H.264 Baseline Profile and MPEG-4 Simple Profile for
    // every device, high quality SD at 480x360 and 720p only where the device has it. The row
    // takes standard definition with the levels that hold it: Baseline 3.0 and Simple Profile 5
    // (720x576), each with its level's own bitrate (HandBrake's Android presets also stop at
    // level 3.0 for 720x576).
    {.profile = "MP4 for Android (*.mp4)",
     .device = "Android phone",
     .h264 = CodecLimits{.profile = "baseline",
                         .level = "3.0",
                         .maxWidth = 720,
                         .maxHeight = 576,
                         .maxBitrate = 10'000'000,
                         .bufferSize = 10'000'000},
     .mpeg4 = CodecLimits{.level = "5",
                          .maxWidth = 720,
                          .maxHeight = 576,
                          .maxBitrate = 8'000'000,
                          .bufferSize = 112 * kSimpleVbvUnit}},
    // The Galaxy phones from the Galaxy S II on play 1080p at 30 frames per second; H.264 Main
    // level 4.0 holds it, as HandBrake's Android 1080p30 preset writes it (Main 4.0, 1920x1080),
    // with level 4.0's bitrate. MPEG-4 Simple Profile ends at level 6, 1280x720.
    {.profile = "Samsung Galaxy Series (*.mp4)",
     .device = "Samsung Galaxy",
     .h264 = CodecLimits{.profile = "main",
                         .level = "4.0",
                         .maxWidth = 1920,
                         .maxHeight = 1080,
                         .maxBitrate = 20'000'000,
                         .bufferSize = 25'000'000},
     .mpeg4 = CodecLimits{.level = "6",
                          .maxWidth = 1280,
                          .maxHeight = 720,
                          .maxBitrate = 12'000'000,
                          .bufferSize = 248 * kSimpleVbvUnit}},
    // See kBlackBerryH264 and kBlackBerryMpeg4.
    {.profile = "BlackBerry MPEG-4 Video (*.mp4)",
     .device = "BlackBerry",
     .h264 = kBlackBerryH264,
     .mpeg4 = kBlackBerryMpeg4},
    {.profile = "BlackBerry 3GP Video (*.3gp)",
     .device = "BlackBerry",
     .h264 = kBlackBerryH264,
     .mpeg4 = kBlackBerryMpeg4},
    // The PSP plays H.264 Main Profile up to level 3.0 and MPEG-4 Simple Profile at its
    // 480x272 screen (720x480 only with later system software), and "can not play video data
    // converted at bit rates higher than 768kbps" (PlayStation support). The H.264 buffer holds
    // two seconds at that rate; 480x272 in MPEG-4 is Simple Profile level 4a.
    {.profile = "PSP Video (*.mp4)",
     .device = "PSP",
     .h264 = CodecLimits{.profile = "main",
                         .level = "3.0",
                         .maxWidth = 480,
                         .maxHeight = 272,
                         .maxBitrate = 768'000,
                         .bufferSize = 1'536'000},
     .mpeg4 = CodecLimits{.level = "4",
                          .maxWidth = 480,
                          .maxHeight = 272,
                          .maxBitrate = 768'000,
                          .bufferSize = 80 * kSimpleVbvUnit}},
    // The PS3 plays H.264 High Profile (its system software's list of video formats) up to
    // level 4.1, the level of Blu-ray video and of HandBrake's PS3 preset (level=41), at up to
    // 1920x1080, with level 4.1's bitrate. Its panel offers no MPEG-4.
    {.profile = "PS3 Video (*.mp4)",
     .device = "PS3",
     .h264 = CodecLimits{.profile = "high",
                         .level = "4.1",
                         .maxWidth = 1920,
                         .maxHeight = 1080,
                         .maxBitrate = 50'000'000,
                         .bufferSize = 62'500'000},
     .mpeg4 = std::nullopt},
}};

const DeviceLimits* findDeviceLimits(const std::string& profileText) {
    for (const DeviceLimits& row : kDeviceLimitsTable) {
        if (profileText == row.profile) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace tavero::profiles
