// Every profile's panel applied through the output-format drop-down, compared entry by entry with
// the expected lists, defaults and carry-over behaviour. The expected data is written out here on
// its own, not taken from the program's tables.
#include "profiles/panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "profiles/catalogue.h"
#include "window/forms.h"

namespace tavero::profiles {
namespace {

using window::TComboBox;
using window::TForm1;
using Items = std::vector<std::string>;

// ---- Expected lists ---------------------------------------------------------------------------

const Items kSizes = {"Original Video Size", "128 x 96 (SQCIF)", "160 x 120 (QVGA)", "176 x 120",
                      "176 x 144 (QCIF)",    "192 x 144",        "208 x 176",        "220 x 176",
                      "240 x 180",           "320 x 200",        "320 x 240 (VGA)",  "352 x 240",
                      "352 x 288 (CIF)",     "480 x 272",        "480 x 360",        "480 x 480",
                      "480 x 576",           "624 x 352",        "640 x 352",        "640 x 480",
                      "704 x 576 (4CIF)",    "720 x 480",        "720 x 576",        "1280 x 720",
                      "1280 x 960",          "1440 x 810",       "1440 x 1080",      "1920 x 1080"};
// Shared by the eight rows built with `standard` and by the FillStandardLists test. Defaults are
// positions in this list, so inserting an entry shifts them: position 12 is "2500 Kbps" and
// position 16 the last, "6000 Kbps".
const Items kVideoBitrates = {"192 Kbps",  "200 Kbps",  "216 Kbps",  "384 Kbps",  "512 Kbps",
                              "640 Kbps",  "768 Kbps",  "1000 Kbps", "1200 Kbps", "1500 Kbps",
                              "1600 Kbps", "2000 Kbps", "2500 Kbps", "3000 Kbps", "4000 Kbps",
                              "5000 Kbps", "6000 Kbps"};
// The plain spelling of the frame rates. The tagged lists below hold the same rates with "[PAL]"
// and "[NTSC]" added, and since entries are compared as whole strings the spellings are not
// interchangeable.
const Items kRates = {"Auto",     "14.985 fps", "15.0 fps", "23.975 fps",
                      "25.0 fps", "29.97 fps",  "30.0 fps"};
// With "Auto" in front, "29.97 fps [NTSC]" sits at position 5, the default for Apple TV, iPhone
// and iPod.
const Items kTaggedRates = {"Auto",           "14.985 fps",       "15.0 fps", "23.975 fps",
                            "25.0 fps [PAL]", "29.97 fps [NTSC]", "30.0 fps"};
// Without "Auto" each rate moves up one place: "29.97 fps [NTSC]" is position 4 here, and position
// 5 is "30.0 fps", which the Samsung Galaxy row takes as its default.
const Items kTaggedRatesNoAuto = {"14.985 fps",     "15.0 fps",         "23.975 fps",
                                  "25.0 fps [PAL]", "29.97 fps [NTSC]", "30.0 fps"};
// Position 7 is "128 Kbps", the usual default. Other rows start at 5 ("96 Kbps"), 8 ("160 Kbps"),
// 9 ("192 Kbps") or 10 ("224 Kbps").
const Items kAudioBitrates = {"32 Kbps",  "40 Kbps",  "48 Kbps",  "64 Kbps",  "80 Kbps",
                              "96 Kbps",  "112 Kbps", "128 Kbps", "160 Kbps", "192 Kbps",
                              "224 Kbps", "256 Kbps", "320 Kbps"};
const Items kSampling = {"8000 Hz",  "16000 Hz", "22050 Hz", "32000 Hz",
                         "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};
// Differs from kSampling in its first entry alone, which has two spaces before "Hz". The
// comparison is exact, so the WAV, WMA and PS3 rows must use this list; tidying the spacing here
// would make them fail.
const Items kSpacedSampling = {"8000  Hz", "16000 Hz", "22050 Hz", "32000 Hz",
                               "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};
const Items kDeviceBitrates = {"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps"};
const Items kMobileSizes = {"480 x 320", "640 x 480", "640 x 360", "720 x 404"};
// The SVCD and VCD panels share this list and differ in the default: position 6, "480 x 576", for
// SVCD and position 3, "352 x 288 (CIF)", for VCD. DiscSizeStep relies on the same two positions.
const Items kDiscSizes = {"128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240",
                          "352 x 288 (CIF)",  "480 x 272",        "480 x 480",
                          "480 x 576",        "640 x 480",        "704 x 576 (4CIF)"};
// A separate list from kDiscSizes: it has no "480 x 576" and adds the 720 and 724 wide sizes. The
// DVD row's default, "720 x 576", is position 8.
const Items kDvdSizes = {"128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240", "352 x 288 (CIF)",
                         "480 x 272",        "480 x 480",        "640 x 480", "704 x 576 (4CIF)",
                         "720 x 576",        "720 x 480",        "724 x 480", "724 x 576"};
const Items kDiscRates = {"Auto", "PAL", "NTSC"};
// The last two sizes carry no format tag, so "704 x 576" here is a different string from the "704
// x 576 (4CIF)" of the other lists.
const Items kMobile3gpSizes = {"128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 288 (CIF)",
                               "704 x 576", "1408 x 1152"};
const Items kMobile3gpBitrates = {"48 Kbps",  "64 Kbps",  "96 Kbps",
                                  "128 Kbps", "256 Kbps", "512 Kbps"};
// These rates are written in bps, not Kbps. The 3GP and 3G2 rows use the list with position 2,
// "7400 bps"; the BlackBerry 3GP row has a longer list of its own.
const Items kAmrBitrates = {"4750 bps", "5900 bps", "7400 bps", "10200 bps", "12200 bps"};

// ---- Expected effect on one combo ---------------------------------------------------------------

struct Expect {
    // Keep means the combo still shows the fixture's sentinel state, Empty means no entries and no
    // selection, and Fill means exactly these entries with this one selected. Keep comes first as
    // the default, so a value-initialised Expect demands that nothing changed.
    enum class Kind { Keep, Empty, Fill } kind = Kind::Keep;
    Items items;
    // Read for Fill alone; -1 is the "no selection" position, which Empty checks for directly.
    int index = -1;
};

// A list with its default, given both by position and by text as the tables do.
Expect fill(Items items, int index, const std::string& text) {
    // Guards the table itself: the default text must sit at the default index.
    EXPECT_LT(index, static_cast<int>(items.size())) << text;
    // EXPECT_LT records a failure but does not stop the function, so the range is tested again
    // before indexing. Without this, a position past the end would read outside the vector.
    if (index < static_cast<int>(items.size())) {
        EXPECT_EQ(items[static_cast<std::size_t>(index)], text);
    }
    // The text is dropped once it has been checked. expectCombo later takes the expected text from
    // the list at this position, so the two cannot drift apart.
    return {Expect::Kind::Fill, std::move(items), index};
}
// Serves the unknown-number test; each row of the panel table expects its combos either filled or
// emptied.
const Expect kKeep{};
const Expect kEmpty{Expect::Kind::Empty, {}, -1};

// Positions in the channel list {"Stereo", "Mono"} that the fixture's window starts with, not
// channel counts.
constexpr int kStereo = 0;
constexpr int kMono = 1;
// The first position of the aspect-ratio combo, whose three entries include the sentinel at
// position 2.
constexpr int kOriginal = 0;

// One row per selectable entry of the drop-down. The members are filled by position in aggregate
// initialisers, so reordering them would silently swap expectations that share the type Expect.
struct PanelCase {
    // Separators count as positions too, which is why the table goes from 11 to 13 and from 18 to
    // 20.
    int entry;  // position in ComboOutputFormat
    // Compared with the drop-down's own text at this position, which pins the order of the
    // catalogue as well as the wording.
    std::string text;
    // The value CurrentOutputFormat must hold afterwards. It does not identify a profile: DVD,
    // MPEG-1, MPEG-2, SVCD and VCD all expect "MPG".
    std::string tag;
    Expect codec, size, videoBitrate, frameRate, audioCodec, audioBitrate, sampling;
    // An empty value becomes the sentinel position in the check, so a panel that sets the channels
    // when it should leave them alone is caught.
    std::optional<int> channels;  // nullopt: left as it was
    std::optional<int> aspect;
};

// GoogleTest prints a failing parameter through this operator. It has to sit in the namespace of
// PanelCase to be found by argument-dependent lookup; without it the output would be a dump of the
// object's bytes.
std::ostream& operator<<(std::ostream& out, const PanelCase& c) {
    return out << c.text;
}

// Keeps the sampling list in one place for the container rows: they pass position 4, "44100 Hz",
// except WMV, which passes 5, "48000 Hz".
Expect containerSampling(int index, const std::string& text) {
    return fill(kSampling, index, text);
}

// Builds the table on each call, and the checks inside `fill` run while it is being built. Rows
// follow the drop-down order; a profile missing here would get no panel test, as nothing compares
// the number of rows with the catalogue.
std::vector<PanelCase> panelCases() {
    // Row shape for the six sound-only profiles: a single audio codec as both list and default,
    // with bitrate and sampling given by the caller.
    const auto audioOnly = [](int entry, const char* text, const char* tag, const char* codec,
                              Expect bitrate, Expect sampling) {
        // The four kEmpty values stand for video codec, size, bitrate and frame rate. Channels and
        // aspect are still expected to be reset to Stereo and Original, although there is no
        // picture.
        return PanelCase{entry,   text,     tag,     kEmpty,
                         kEmpty,  kEmpty,   kEmpty,  fill({codec}, 0, codec),
                         bitrate, sampling, kStereo, kOriginal};
    };
    // Row shape for the containers that offer the whole size list with "Original Video Size"
    // chosen. AVI is written out in full instead because its bitrate list differs: "6000 Kbps" is
    // position 14 there, not 16.
    const auto standard = [](int entry, const char* text, const char* tag, Items codecs,
                             Items audioCodecs, Expect videoBitrate, Expect rate,
                             Expect audioBitrate, Expect sampling) {
        // The first codec of each list is the default, so the order of the names matters and
        // neither list may be empty. For MP4, {"mpeg4", "h264", "xvid"} expects "mpeg4" to be
        // selected.
        const std::string codec = codecs[0];
        const std::string audioCodec = audioCodecs[0];
        return PanelCase{entry,
                         text,
                         tag,
                         fill(codecs, 0, codec),
                         fill(kSizes, 0, "Original Video Size"),
                         videoBitrate,
                         rate,
                         fill(audioCodecs, 0, audioCodec),
                         audioBitrate,
                         sampling,
                         kStereo,
                         kOriginal};
    };
    // Shared by the FLV and SWF rows, whose sampling list has just three rates; position 2 is the
    // last and highest.
    const Expect flashSampling = fill({"11025 Hz", "22050 Hz", "44100 Hz"}, 2, "44100 Hz");

    // Rows outside the two helpers are spelled out member by member. Where one ends in two
    // std::nullopt values, as DVD and iPod do, both channels and aspect must survive the panel;
    // 3GP and 3G2 set Mono but leave the aspect.
    return {
        {0, "AVI - Audio Video Interleave (*.avi)", "AVI",
         fill({"mpeg4", "xvid", "divx", "H264", "uncompress"}, 0, "mpeg4"),
         fill(kSizes, 0, "Original Video Size"),
         fill({"64 Kbps", "80 Kbps", "200 Kbps", "384 Kbps", "512 Kbps", "640 Kbps", "768 Kbps",
               "1000 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps", "3000 Kbps", "4000 Kbps",
               "5000 Kbps", "6000 Kbps"},
              14, "6000 Kbps"),
         fill(kRates, 0, "Auto"), fill({"mp3", "ac3"}, 0, "mp3"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 5, "48000 Hz"), kStereo, kOriginal},
        {1, "DVD - DVD Mpeg2 Format (*.mpg)", "MPG", fill({"mpeg2video"}, 0, "mpeg2video"),
         fill(kDvdSizes, 8, "720 x 576"), fill({"6000 Kbps"}, 0, "6000 Kbps"),
         fill(kDiscRates, 0, "Auto"), fill({"ac3", "mp2"}, 0, "ac3"),
         fill({"32 Kbps", "40 Kbps", "48 Kbps", "64 Kbps", "80 Kbps", "96 Kbps", "112 Kbps",
               "128 Kbps", "160 Kbps", "192 Kbps", "224 Kbps", "256 Kbps", "320 Kbps", "448 Kbps"},
              13, "448 Kbps"),
         fill({"44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"}, 1, "48000 Hz"), std::nullopt,
         std::nullopt},
        standard(2, "FLV - Flash Video (*.flv)", "FLV", {"flv"}, {"mp3"},
                 fill(kVideoBitrates, 12, "2500 Kbps"), fill(kRates, 2, "15.0 fps"),
                 fill(kAudioBitrates, 7, "128 Kbps"), flashSampling),
        standard(3, "MKV - Matroska Video (*.mkv)", "MKV", {"h264"}, {"ac3"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 0, "Auto"),
                 fill(kAudioBitrates, 7, "128 Kbps"), containerSampling(4, "44100 Hz")),
        standard(4, "MOV - QuickTime Video (*.mov)", "MOV", {"mpeg4"}, {"mpeg4aac"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 0, "Auto"),
                 fill(kAudioBitrates, 7, "128 Kbps"), containerSampling(4, "44100 Hz")),
        standard(5, "MP4 - MPEG4 Video (*.mp4)", "MP4", {"mpeg4", "h264", "xvid"}, {"mpeg4aac"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 0, "Auto"),
                 fill(kAudioBitrates, 7, "128 Kbps"), containerSampling(4, "44100 Hz")),
        standard(6, "MPEG-1 Movie (*.mpg)", "MPG", {"mpeg1video"}, {"mp2"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 4, "25.0 fps"),
                 fill(kAudioBitrates, 9, "192 Kbps"), containerSampling(4, "44100 Hz")),
        standard(7, "MPEG-2 Movie (*.mpg)", "MPG", {"mpeg2video"}, {"mp2", "ac3"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 4, "25.0 fps"),
                 fill(kAudioBitrates, 9, "192 Kbps"), containerSampling(4, "44100 Hz")),
        standard(8, "SWF - Flash Swf (*.swf)", "SWF", {"flv"}, {"mp3"},
                 fill(kVideoBitrates, 12, "2500 Kbps"), fill(kRates, 2, "15.0 fps"),
                 fill(kAudioBitrates, 7, "128 Kbps"), flashSampling),
        {9, "SVCD (*.mpg)", "MPG", fill({"mpeg2video"}, 0, "mpeg2video"),
         fill(kDiscSizes, 6, "480 x 576"), fill({"2040 Kbps"}, 0, "2040 Kbps"),
         fill(kDiscRates, 0, "Auto"), fill({"mp2"}, 0, "mp2"), fill(kAudioBitrates, 10, "224 Kbps"),
         fill({"44100 Hz"}, 0, "44100 Hz"), std::nullopt, std::nullopt},
        {10, "VCD (*.mpg)", "MPG", fill({"mpeg1video"}, 0, "mpeg1video"),
         fill(kDiscSizes, 3, "352 x 288 (CIF)"), fill({"1150 Kbps"}, 0, "1150 Kbps"),
         fill(kDiscRates, 0, "Auto"), fill({"mp2"}, 0, "mp2"), fill(kAudioBitrates, 10, "224 Kbps"),
         fill({"44100 Hz"}, 0, "44100 Hz"), std::nullopt, std::nullopt},
        standard(11, "WMV - Windows Media Video (*.wmv)", "WMV", {"wmv2"}, {"wmav2"},
                 fill(kVideoBitrates, 16, "6000 Kbps"), fill(kRates, 0, "Auto"),
                 fill(kAudioBitrates, 7, "128 Kbps"), containerSampling(5, "48000 Hz")),

        audioOnly(13, "AAC - Advance Audio Coding (*.aac)", "AAC", "aac",
                  fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 5, "48000 Hz")),
        audioOnly(14, "M4A - Mpeg4 Audio File (*.m4a)", "M4A", "mpeg4aac",
                  fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 5, "48000 Hz")),
        audioOnly(15, "MP3 - Mpeg Layer3 Audio (*.mp3)", "MP3", "mp3",
                  fill(kAudioBitrates, 9, "192 Kbps"), fill(kSampling, 5, "48000 Hz")),
        audioOnly(16, "OGG - Ogg Vorbis Audio (*.ogg)", "OGG", "vorbis",
                  fill(kAudioBitrates, 8, "160 Kbps"), fill(kSampling, 5, "48000 Hz")),
        audioOnly(17, "WAV - Waveform Audio (*.wav)", "WAV", "pcm_s16le",
                  fill(kAudioBitrates, 7, "128 Kbps"), fill(kSpacedSampling, 4, "44100 Hz")),
        audioOnly(18, "WMA - Windows Media Audio (*.wma)", "WMA", "wmav2",
                  fill(kAudioBitrates, 7, "128 Kbps"), fill(kSpacedSampling, 5, "48000 Hz")),

        {20, "3GP - Mobile Video Format (*.3gp)", "3GP",
         fill({"mpeg4", "h263", "h264"}, 0, "mpeg4"), fill(kMobile3gpSizes, 1, "176 x 144 (QCIF)"),
         fill(kMobile3gpBitrates, 5, "512 Kbps"), fill({"Auto", "11 fps", "15 fps"}, 0, "Auto"),
         fill({"libopencore_amrnb"}, 0, "libopencore_amrnb"), fill(kAmrBitrates, 2, "7400 bps"),
         fill({"8000 bps"}, 0, "8000 bps"), kMono, std::nullopt},
        {21, "3G2 - Mobile Video Format (*.3g2)", "3G2", fill({"mpeg4", "h263"}, 0, "mpeg4"),
         fill(kMobile3gpSizes, 1, "176 x 144 (QCIF)"), fill(kMobile3gpBitrates, 5, "512 Kbps"),
         fill({"Auto", "11 fps", "15 fps"}, 0, "Auto"),
         fill({"libopencore_amrnb"}, 0, "libopencore_amrnb"), fill(kAmrBitrates, 2, "7400 bps"),
         fill({"8000 bps"}, 0, "8000 bps"), kMono, std::nullopt},
        {22, "Apple TV (*.mp4)", "MP4", fill({"mpeg4"}, 0, "mpeg4"),
         fill({"640 x 480"}, 0, "640 x 480"), fill(kDeviceBitrates, 4, "2500 Kbps"),
         fill(kTaggedRates, 5, "29.97 fps [NTSC]"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), kStereo, kOriginal},
        {23, "iPad (*.mp4)", "MP4", fill({"mpeg4", "h264"}, 0, "mpeg4"),
         fill(kMobileSizes, 1, "640 x 480"), fill(kDeviceBitrates, 4, "2500 Kbps"),
         fill(kTaggedRatesNoAuto, 4, "29.97 fps [NTSC]"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), kStereo, kOriginal},
        {24, "iPhone (*.mp4)", "MP4", fill({"mpeg4", "h264"}, 0, "mpeg4"),
         fill(kMobileSizes, 1, "640 x 480"),
         fill({"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "1800 Kbps", "2500 Kbps"}, 5,
              "2500 Kbps"),
         fill(kTaggedRates, 5, "29.97 fps [NTSC]"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), kStereo, kOriginal},
        {25, "iPod (*.mp4)", "MP4", fill({"mpeg4", "h264"}, 0, "mpeg4"),
         fill({"320 x 240", "640 x 480"}, 0, "320 x 240"), fill(kDeviceBitrates, 4, "2500 Kbps"),
         fill(kTaggedRates, 5, "29.97 fps [NTSC]"), fill({"mpeg4aac", "ac3"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), std::nullopt,
         std::nullopt},
        {26, "MP4 for Android (*.mp4)", "MP4", fill({"mpeg4", "h264"}, 0, "mpeg4"),
         fill(kMobileSizes, 1, "640 x 480"), fill(kDeviceBitrates, 4, "2500 Kbps"),
         fill(kTaggedRatesNoAuto, 4, "29.97 fps [NTSC]"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), kStereo, kOriginal},
        {27, "Samsung Galaxy Series (*.mp4)", "MP4", fill({"mpeg4", "h264"}, 0, "mpeg4"),
         fill({"480 x 320", "640 x 480", "640 x 360", "720 x 404", "1280x720", "1280x752",
               "1280x960", "1440x810", "1440x1080", "1920x1080"},
              1, "640 x 480"),
         fill({"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "1800 Kbps", "2500 Kbps",
               "3000 Kbps", "4000 Kbps", "5000 Kbps", "6000 Kbps"},
              5, "2500 Kbps"),
         fill(kTaggedRatesNoAuto, 5, "30.0 fps"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 7, "128 Kbps"), fill(kSampling, 4, "44100 Hz"), kStereo, kOriginal},
        {28, "BlackBerry MPEG-4 Video (*.mp4)", "MP4", fill({"mpeg4"}, 0, "mpeg4"),
         fill({"176 x 144", "240 x 180", "320 x 240"}, 2, "320 x 240"),
         fill({"80 Kbps", "120 Kbps", "200 Kbps", "256 Kbps", "300 Kbps", "512 Kbps"}, 5,
              "512 Kbps"),
         fill({"11 fps", "15 fps", "20 fps", "24 fps", "25 fps"}, 3, "24 fps"),
         fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill({"40 Kbps", "48 Kbps", "64 Kbps", "80 Kbps", "96 Kbps", "112 Kbps"}, 3, "80 Kbps"),
         fill(kSampling, 4, "44100 Hz"), std::nullopt, std::nullopt},
        {29, "BlackBerry 3GP Video (*.3gp)", "3GP", fill({"mpeg4", "h263"}, 0, "mpeg4"),
         fill({"176 x 144", "240 x 180", "320 x 240"}, 0, "176 x 144"),
         fill({"48 Kbps", "64 Kbps", "96 Kbps", "120 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"}, 5,
              "256 Kbps"),
         fill({"Auto", "11 fps", "15 fps", "20 fps", "24 fps", "25 fps"}, 2, "15 fps"),
         fill({"amr_nb", "mpeg4aac"}, 0, "amr_nb"),
         fill({"4750 bps", "5150 bps", "5900 bps", "6700 bps", "7400 bps", "7950 bps", "10200 bps",
               "12200 bps"},
              0, "4750 bps"),
         fill({"8000  Hz", "16000 Hz"}, 0, "8000  Hz"), std::nullopt, std::nullopt},
        {30, "PSP Video (*.mp4)", "MP4", fill({"mpeg4", "h264", "xvid"}, 0, "mpeg4"),
         fill({"160 x 112", "320 x 240", "368 x 208", "480 x 272"}, 2, "368 x 208"),
         fill({"768 Kbps"}, 0, "768 Kbps"), fill({"14.985 fps", "29.97 fps"}, 1, "29.97 fps"),
         fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill({"32 Kbps", "48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "160 Kbps"}, 2, "64 Kbps"),
         fill({"24000 Hz"}, 0, "24000 Hz"), kStereo, kOriginal},
        {31, "PS3 Video (*.mp4)", "MP4", fill({"h264"}, 0, "h264"),
         fill({"640 x 480", "720 x 480", "720 x 576"}, 1, "720 x 480"),
         fill({"1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps", "3000 Kbps"}, 4, "3000 Kbps"),
         fill({"29.97 fps"}, 0, "29.97 fps"), fill({"mpeg4aac"}, 0, "mpeg4aac"),
         fill(kAudioBitrates, 5, "96 Kbps"), fill(kSpacedSampling, 4, "44100 Hz"), kStereo,
         kOriginal},
    };
}

// ---- Fixture ----------------------------------------------------------------------------------

const Items kSentinel = {"sentinel one", "sentinel two"};
constexpr int kSentinelChannels = -1;  // no selection: "Stereo" and "Mono" both show a change
// The rows that set an aspect expect position 0, so starting from 2 makes both a missing and an
// unwanted change visible.
constexpr int kSentinelAspect = 2;     // "16:9 (Wide Screen)"

// The window with the catalogue and the profile handlers, every settings combo holding a state no
// panel produces, and a counter on the change events of the nine settings combos.
struct PanelWindow {
    TForm1 form;
    // Counts over the whole life of the window and is never reset, so a test that picks several
    // profiles checks the total for all of them.
    int changeEvents = 0;

    // The order matters: the catalogue and handlers come first, then the sentinel states, and the
    // counters last, so that nothing done during the setup is counted.
    PanelWindow() {
        FillComboOutputFormat(form);
        connectProfileHandlers(form);
        // Each table entry holds a pointer to a member of the form, so this reaches the same
        // combos the panels work on without naming them again here.
        for (const PanelCombo& entry : kPanelCombos) {
            TComboBox& combo = form.*entry.combo;
            // The list goes in before the selection, since position 1 needs an entry to point at.
            // Position 1 also differs from the -1 that an emptied combo must show.
            combo.setItems(kSentinel);
            combo.setItemIndex(1);
        }
        form.ComboAudioChannels.setItemIndex(kSentinelChannels);
        form.ComboAspectRatio.setItemIndex(kSentinelAspect);
        for (TComboBox* combo : settingsCombos()) {
            // Replaces any change handler the combo had. The lambda keeps the address of this
            // PanelWindow, so the object must stay where it was built: a copy's combos would go on
            // counting into the original.
            combo->OnChange = [this] { ++changeEvents; };
        }
    }

    // The pointers lead into `form` and are valid as long as this window lives.
    std::vector<TComboBox*> settingsCombos() {
        std::vector<TComboBox*> combos;
        for (const PanelCombo& entry : kPanelCombos) {
            combos.push_back(&(form.*entry.combo));
        }
        combos.push_back(&form.ComboAudioChannels);
        combos.push_back(&form.ComboAspectRatio);
        return combos;
    }
};

// The user picks the entry with this text in the output-format drop-down.
void chooseProfile(TForm1& form, const std::string& text) {
    const auto& items = form.ComboOutputFormat.items();
    const auto found = std::find(items.begin(), items.end(), text);
    // ASSERT_NE leaves this helper, not the calling test, but it does prevent a selection one past
    // the end when the text is missing. The macro needs a function returning void, hence no result
    // here.
    ASSERT_NE(found, items.end()) << text;
    form.ComboOutputFormat.userSelect(static_cast<int>(found - items.begin()));
}

// The Keep case compares with kSentinel, so it makes sense only for a combo of a PanelWindow, not
// for one of a bare TForm1.
void expectCombo(const TComboBox& combo, const Expect& expect) {
    SCOPED_TRACE(combo.name());
    switch (expect.kind) {
        case Expect::Kind::Keep:
            EXPECT_EQ(combo.items(), kSentinel);
            EXPECT_EQ(combo.itemIndex(), 1);
            break;
        case Expect::Kind::Empty:
            // All three are checked because a cleared list could still leave an old position or an
            // old text behind.
            EXPECT_EQ(combo.count(), 0);
            EXPECT_EQ(combo.itemIndex(), -1);
            EXPECT_EQ(combo.text(), "");
            break;
        case Expect::Kind::Fill:
            EXPECT_EQ(combo.items(), expect.items);
            EXPECT_EQ(combo.itemIndex(), expect.index);
            // `at` throws if a row's default lies outside its list, which GoogleTest reports as a
            // failure of that case instead of reading past the end.
            EXPECT_EQ(combo.text(), expect.items.at(static_cast<std::size_t>(expect.index)));
            break;
    }
}

// Holds no state of its own. Each case builds a fresh PanelWindow, so no case sees what an earlier
// panel left behind.
class EveryPanel : public testing::TestWithParam<PanelCase> {};

TEST_P(EveryPanel, ChoosingTheProfileAppliesItsPanelWithoutChangeEvents) {
    const PanelCase& expected = GetParam();
    PanelWindow window;
    // Stops the case when the drop-down has another text at this position; everything below would
    // otherwise compare the wrong profile's panel and bury the real cause.
    ASSERT_EQ(window.form.ComboOutputFormat.items().at(static_cast<std::size_t>(expected.entry)),
              expected.text);

    // Goes through the drop-down as a user would, so the connected handler is tested along with
    // the panel data.
    window.form.ComboOutputFormat.userSelect(expected.entry);

    EXPECT_EQ(window.form.CurrentOutputFormat, expected.tag);
    const TForm1& form = window.form;
    expectCombo(form.ComboVideoCodec, expected.codec);
    expectCombo(form.ComboVideoSize, expected.size);
    expectCombo(form.ComboVideoBitrate, expected.videoBitrate);
    expectCombo(form.ComboVideoFramerate, expected.frameRate);
    expectCombo(form.ComboAudioCodec, expected.audioCodec);
    expectCombo(form.ComboAudioBitrate, expected.audioBitrate);
    expectCombo(form.ComboSamplingRate, expected.sampling);
    // For iPod, with no value, this expects the sentinel -1; for 3GP it expects 1, Mono, while the
    // aspect line expects the untouched 2.
    EXPECT_EQ(form.ComboAudioChannels.itemIndex(), expected.channels.value_or(kSentinelChannels));
    EXPECT_EQ(form.ComboAspectRatio.itemIndex(), expected.aspect.value_or(kSentinelAspect));
    // Panels never change the channel and aspect lists themselves.
    EXPECT_EQ(form.ComboAudioChannels.items(), (Items{"Stereo", "Mono"}));
    EXPECT_EQ(form.ComboAspectRatio.count(), 3);
    // A panel has to fill and select quietly: a handler that treats a change event as the user's
    // choice must not run merely because a profile was applied.
    EXPECT_EQ(window.changeEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryPanel, testing::ValuesIn(panelCases()),
                         [](const testing::TestParamInfo<PanelCase>& info) {
                             // Test names may contain only letters, digits and underscores and
                             // must be unique, so the position is used rather than the text with
                             // its spaces and punctuation. The iPod case is called "Entry25".
                             return "Entry" + std::to_string(info.param.entry);
                         });

// Other front ends read the descriptions: one for every profile, each combo paired with the
// window's combo of its name.
TEST(PanelDescriptions, EveryProfileHasOneAndEachComboNamesItsWindowCombo) {
    // The loop below finds a panel for every profile; the equal sizes add that there is no surplus
    // panel without one.
    ASSERT_EQ(allPanels().size(), OutputFormatTable.size());
    for (const TheAVCodec& profile : OutputFormatTable) {
        SCOPED_TRACE(profile.ComboText);
        const Panel* panel = findPanel(profile.Number);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->number, profile.Number);
    }
    TForm1 form;
    for (const PanelCombo& entry : kPanelCombos) {
        // Catches a table entry whose name and member pointer belong to different combos, which
        // would send a front end's list to the wrong control.
        EXPECT_EQ((form.*entry.combo).name(), entry.name);
    }
}

TEST(PanelDescriptions, UnknownNumberHasNoPanelAndChangesNothing) {
    // The argument is a profile number, not a drop-down position: position 2 is FLV, yet no panel
    // carries the number 2.
    EXPECT_EQ(findPanel(2), nullptr);
    PanelWindow window;
    // Must return without touching a combo; the sentinel lists make even a clear and refill
    // visible.
    applyProfilePanel(window.form, 2);
    for (const PanelCombo& entry : kPanelCombos) {
        expectCombo(window.form.*entry.combo, kKeep);
    }
}

// ---- Carry-over between panels ----------------------------------------------------------------

struct CarryCase {
    const char* next;
    // Expected position after `next` has been applied on top of the 3GP panel, which leaves Mono.
    int channels;
    int aspect;  // 2 when left as the user set it
};

// The first six cases are panels that leave both settings alone, the others panels that set them.
// The starting state, Mono and aspect 2, differs from the reset state, Stereo and 0, in both
// values, so carrying over and resetting cannot be confused.
TEST(PanelCarryOver, ChannelsAndAspectAfterThe3gpPanel) {
    const CarryCase cases[] = {
        {"iPod (*.mp4)", kMono, 2},
        {"BlackBerry MPEG-4 Video (*.mp4)", kMono, 2},
        {"BlackBerry 3GP Video (*.3gp)", kMono, 2},
        {"VCD (*.mpg)", kMono, 2},
        {"SVCD (*.mpg)", kMono, 2},
        {"DVD - DVD Mpeg2 Format (*.mpg)", kMono, 2},
        {"Apple TV (*.mp4)", kStereo, kOriginal},
        {"iPhone (*.mp4)", kStereo, kOriginal},
        {"iPad (*.mp4)", kStereo, kOriginal},
        {"MP4 for Android (*.mp4)", kStereo, kOriginal},
        {"Samsung Galaxy Series (*.mp4)", kStereo, kOriginal},
        {"MP3 - Mpeg Layer3 Audio (*.mp3)", kStereo, kOriginal},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.next);
        // A new form for every case, because the settings under test are exactly those that would
        // leak from one case into the next.
        TForm1 form;
        FillComboOutputFormat(form);
        connectProfileHandlers(form);
        // Set before the 3GP panel on purpose: that panel does not touch the aspect, so the user's
        // choice has to pass through two panels to reach the check.
        form.ComboAspectRatio.userSelect(2);
        form.ComboOutputFormat.userSelect(20);  // 3GP
        // Confirms the starting point, so that a fault in the 3GP panel is not blamed on the panel
        // chosen next.
        ASSERT_EQ(form.ComboAudioChannels.text(), "Mono");
        ASSERT_EQ(form.ComboAspectRatio.itemIndex(), 2);

        chooseProfile(form, c.next);

        EXPECT_EQ(form.ComboAudioChannels.itemIndex(), c.channels);
        EXPECT_EQ(form.ComboAspectRatio.itemIndex(), c.aspect);
    }
}

TEST(PanelCarryOver, AudioOnlyPanelEmptiesTheVideoCombosAndAVideoPanelRefillsThem) {
    PanelWindow window;
    TForm1& form = window.form;
    // AVI fills the video combos first, so the empty lists below are shown to replace a real
    // panel's lists and not just the sentinels.
    form.ComboOutputFormat.userSelect(0);   // AVI
    form.ComboOutputFormat.userSelect(15);  // MP3
    for (const TComboBox* combo : {&form.ComboVideoCodec, &form.ComboVideoSize,
                                   &form.ComboVideoBitrate, &form.ComboVideoFramerate}) {
        SCOPED_TRACE(combo->name());
        EXPECT_EQ(combo->count(), 0);
        EXPECT_EQ(combo->itemIndex(), -1);
        EXPECT_EQ(combo->text(), "");
    }

    // A second audio panel leaves them empty; AAC's lists do not depend on what came before.
    form.ComboOutputFormat.userSelect(13);  // AAC
    EXPECT_EQ(form.ComboVideoSize.count(), 0);
    // MP3 leaves "192 Kbps" selected, so "128 Kbps" shows that AAC applied its own default and did
    // not inherit the earlier one.
    EXPECT_EQ(form.ComboAudioBitrate.text(), "128 Kbps");
    EXPECT_EQ(form.ComboSamplingRate.text(), "48000 Hz");

    // Going back to a video profile must rebuild lists, positions and texts from nothing, since
    // the audio panels left no entries to reuse.
    form.ComboOutputFormat.userSelect(5);  // MP4
    EXPECT_EQ(form.ComboVideoCodec.items(), (Items{"mpeg4", "h264", "xvid"}));
    EXPECT_EQ(form.ComboVideoSize.items(), kSizes);
    EXPECT_EQ(form.ComboVideoSize.text(), "Original Video Size");
    EXPECT_EQ(form.ComboVideoBitrate.text(), "6000 Kbps");
    EXPECT_EQ(form.ComboVideoFramerate.text(), "Auto");
    EXPECT_EQ(window.changeEvents, 0);
}

TEST(PanelCarryOver, UserChoicesLastUntilTheNextPanel) {
    PanelWindow window;
    TForm1& form = window.form;
    form.ComboOutputFormat.userSelect(5);  // MP4
    // Position 3 is "384 Kbps". WMV uses the same bitrate list as MP4, so the check below shows
    // that the selection is reset even when the entries stay the same.
    form.ComboVideoBitrate.setItemIndex(3);
    // The letterbox and the volume are moved away from their usual place first, so that a reset by
    // the next panel would show.
    form.ComboLetterBox.setItemIndex(1);
    form.TrackBar1.setPosition(7);

    form.ComboOutputFormat.userSelect(11);  // WMV
    EXPECT_EQ(form.ComboVideoBitrate.text(), "6000 Kbps");
    // No panel touches the letterbox or the volume.
    EXPECT_EQ(form.ComboLetterBox.itemIndex(), 1);
    EXPECT_EQ(form.TrackBar1.position(), 7);
}

// ---- The shared VCD/SVCD size step ------------------------------------------------------------

TEST(DiscSizeStep, TakesTheSizeFromTheProfileChosenInTheDropDown) {
    struct Case {
        // A profile number as applyProfilePanel takes it, while chosenEntry is a drop-down
        // position. The two are separate so that the cases can make them disagree.
        int32_t panel;
        int chosenEntry;
        int sizeIndex;
    };
    // When panel and selection disagree, the selection decides: panel 35 with entry 10 gives
    // position 3, the VCD size, although 35 is the SVCD panel. Any selection other than the two
    // discs falls back to position 3.
    const Case cases[] = {
        {35, 9, 6},   // SVCD panel, "SVCD (*.mpg)" chosen: "480 x 576"
        {34, 10, 3},  // VCD panel, "VCD (*.mpg)" chosen: "352 x 288 (CIF)"
        {35, 10, 3},  // SVCD panel while "VCD (*.mpg)" is chosen: the VCD size
        {34, 9, 6},   // VCD panel while "SVCD (*.mpg)" is chosen: the SVCD size
        {35, 0, 3},   // neither disc chosen: the CIF size of the shared step
        {35, 1, 3},   // the DVD chosen, whose sizes are another list: the CIF size too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << " with entry " << c.chosenEntry);
        // The profile handlers are deliberately not connected, so selecting an entry does not
        // apply that entry's own panel; the explicit call below is the one panel applied.
        TForm1 form;
        FillComboOutputFormat(form);
        // Has to come before the panel is applied, because the size step reads the drop-down's
        // current selection.
        form.ComboOutputFormat.setItemIndex(c.chosenEntry);
        applyProfilePanel(form, c.panel);
        // The list is the same for every case, even with the DVD selected; the selection affects
        // the position alone.
        EXPECT_EQ(form.ComboVideoSize.items(), kDiscSizes);
        EXPECT_EQ(form.ComboVideoSize.itemIndex(), c.sizeIndex);
    }
}

TEST(FillStandardLists, FillsFiveListsWithoutSelection) {
    // The sentinel window starts each combo at position 1, so the -1 expected below proves that
    // the old selection was cleared.
    PanelWindow window;
    TForm1& form = window.form;
    FillStandardLists(form);
    EXPECT_EQ(form.ComboVideoSize.items(), kSizes);
    EXPECT_EQ(form.ComboVideoBitrate.items(), kVideoBitrates);
    EXPECT_EQ(form.ComboVideoFramerate.items(), kRates);
    EXPECT_EQ(form.ComboAudioBitrate.items(), kAudioBitrates);
    // The single-spaced list: the "8000  Hz" spelling of the WAV, WMA and PS3 panels is not the
    // standard one.
    EXPECT_EQ(form.ComboSamplingRate.items(), kSampling);
    for (const TComboBox* combo :
         {&form.ComboVideoSize, &form.ComboVideoBitrate, &form.ComboVideoFramerate,
          &form.ComboAudioBitrate, &form.ComboSamplingRate}) {
        // The caller has to choose a default itself after this step; until then these combos have
        // entries but no selection.
        EXPECT_EQ(combo->itemIndex(), -1) << combo->name();
    }
    // The codec combos are not part of it.
    EXPECT_EQ(form.ComboVideoCodec.items(), kSentinel);
    // Still holding the sentinels shows that the codec lists must be filled separately by whoever
    // uses the standard lists.
    EXPECT_EQ(form.ComboAudioCodec.items(), kSentinel);
    EXPECT_EQ(window.changeEvents, 0);
}

}  // namespace
}  // namespace tavero::profiles
