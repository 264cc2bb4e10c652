/*
 * Describes the settings panel of a profile as data and writes the chosen one into the window's
 * combo boxes. Small builder functions fill two tables, each built on first use and then left
 * unchanged; findPanel searches them by profile number and applyPanel copies the panel found into
 * the form. Defaults are given as zero-based positions in a list, not as values, so inserting or
 * reordering entries of a shared list silently moves the defaults of the panels that use it. The
 * entry texts are input as well: deriveProfileOptions later reads the numbers back out of them,
 * taking what stands before the first blank.
 */
#include "profiles/panels.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>

#include "profiles/catalogue.h"

namespace tavero::profiles {

// Pairs each list of a Panel with the combo box it fills, as member pointers, so that applyPanel
// can treat them all in one loop. Channels and aspect ratio are missing here because a panel holds
// only an optional index for them, which applyPanel handles after the loop.
const std::array<PanelCombo, 7> kPanelCombos{{
    {"ComboVideoCodec", &Panel::VideoCodec, &window::TForm1::ComboVideoCodec},
    {"ComboVideoSize", &Panel::VideoSize, &window::TForm1::ComboVideoSize},
    {"ComboVideoBitrate", &Panel::VideoBitrate, &window::TForm1::ComboVideoBitrate},
    {"ComboVideoFramerate", &Panel::VideoFramerate, &window::TForm1::ComboVideoFramerate},
    {"ComboAudioCodec", &Panel::AudioCodec, &window::TForm1::ComboAudioCodec},
    {"ComboAudioBitrate", &Panel::AudioBitrate, &window::TForm1::ComboAudioBitrate},
    {"ComboSamplingRate", &Panel::SamplingRate, &window::TForm1::ComboSamplingRate},
}};

namespace {

using Texts = std::vector<std::string>;

// These are positions in the combo boxes' lists, not channel counts. They hold for the standard
// channel list; a panel with channel entries of its own counts in that list instead.
constexpr int kStereo = 0;
constexpr int kMono = 1;
constexpr int kOriginalAspect = 0;
// Leaves the channels or aspect selection as the previous panel or the user left it.
constexpr std::nullopt_t kUnchanged = std::nullopt;

// The size the shared VCD/SVCD size step selects in DiscFrameSizes when no disc that shares the
// step is chosen: "352 x 288 (CIF)".
constexpr int kCifSizeIndex = 3;

Texts texts(std::span<const std::string_view> list) {
    return Texts(list.begin(), list.end());
}

Texts texts(std::initializer_list<const char*> list) {
    return Texts(list.begin(), list.end());
}

// Appending at the end keeps the positions of head, so a default index counted in a standard list
// stays right after the extension.
Texts concat(Texts head, std::initializer_list<const char*> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Texts concat(Texts head, const Texts& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Gives ComboAudioChannels `entries` when it holds others, keeping its choice where `entries`
// have it and otherwise choosing the first.
void setChannelEntries(window::TComboBox& combo, const Texts& entries) {
    // Returning early leaves the selection untouched when the list does not change, which is the
    // usual case when switching between panels with the standard channels.
    if (combo.items() == entries) {
        return;
    }
    // The chosen text has to be read before setItems replaces the list it belongs to.
    const std::string chosen = combo.text();
    const auto kept = std::find(entries.begin(), entries.end(), chosen);
    combo.setItems(entries);
    // The choice is carried over by text, because its position can differ. Going from the FLAC
    // panel to a standard one, the entry at 1 is found again at 0, as the extra first entry is
    // gone; that extra entry itself is not found, and the first standard entry is taken.
    combo.setItemIndex(kept == entries.end() ? 0 : static_cast<int>(kept - entries.begin()));
}

// defaultIndex must lie within entries; nothing here checks it.
ComboChoices list(Texts entries, int defaultIndex) {
    return {ComboChoices::Action::List, std::move(entries), defaultIndex};
}

// The -1 only fills the field: applyPanel clears the combo for this action and does not read the
// index.
ComboChoices emptied() {
    return {ComboChoices::Action::Emptied, {}, -1};
}

// A container panel: the profile's codecs over the standard lists, "Stereo" and "Original".
Panel containerPanel(int32_t number, Texts videoCodecs, Texts audioCodecs, int videoBitrate,
                     int frameRate, int audioBitrate, int samplingRate) {
    // The four numbers passed in are positions in the standard lists. For MKV, 16, 0, 7 and 4 mean
    // video bitrate entry 16, the first frame rate, 128 Kbps sound and 44100 Hz. Both codec lists
    // start on their first entry, so the order in which a caller names codecs decides the default.
    Panel panel;
    panel.number = number;
    panel.VideoCodec = list(std::move(videoCodecs), 0);
    panel.VideoSize = list(texts(StandardFrameSizes), 0);
    panel.VideoBitrate = list(texts(StandardVideoBitrates), videoBitrate);
    panel.VideoFramerate = list(texts(StandardFrameRates), frameRate);
    panel.AudioCodec = list(std::move(audioCodecs), 0);
    panel.AudioBitrate = list(texts(StandardAudioBitrates), audioBitrate);
    panel.SamplingRate = list(texts(StandardSamplingRates), samplingRate);
    panel.AudioChannels = kStereo;
    panel.AspectRatio = kOriginalAspect;
    return panel;
}

Panel flashPanel(int32_t number) {
    // The sampling rate position 0 given here has no effect, since the next line replaces the
    // whole list with the three Flash rates and starts on 44100 Hz.
    Panel panel = containerPanel(number, {"flv"}, {"mp3"}, 12, 2, 7, 0);
    panel.SamplingRate = list(texts({"11025 Hz", "22050 Hz", "44100 Hz"}), 2);
    return panel;
}

// The disc panels leave channels and aspect as they are.
Panel discPanel(int32_t number, const char* videoCodec, ComboChoices sizes,
                const char* videoBitrate, Texts audioCodecs, ComboChoices audioBitrates,
                ComboChoices samplingRates) {
    // Codec and video bitrate are lists of one entry, so the user cannot leave the disc's own
    // values. The frame rate starts on its first entry, which has to agree with the PAL size the
    // callers preselect.
    Panel panel;
    panel.number = number;
    panel.VideoCodec = list({videoCodec}, 0);
    panel.VideoSize = std::move(sizes);
    panel.VideoBitrate = list({videoBitrate}, 0);
    panel.VideoFramerate = list(texts(DiscFrameRates), 0);
    panel.AudioCodec = list(std::move(audioCodecs), 0);
    panel.AudioBitrate = std::move(audioBitrates);
    panel.SamplingRate = std::move(samplingRates);
    return panel;
}

// A disc panel starts on the disc's PAL frame size, as "Auto" stands for PAL.
int discPalSize(int32_t number) {
    // The number must have a row in kDiscFormats (36, 35 or 34), because the result is used
    // without a test for nullptr. A new disc panel therefore needs its row there first.
    return findDiscFormat(number)->palSizeIndex;
}

Panel vcdPanel(int32_t number, const char* videoCodec, const char* videoBitrate) {
    // The size position comes from kDiscFormats and counts in DiscFrameSizes: 6 for the SVCD, 3
    // for the VCD.
    Panel panel = discPanel(number, videoCodec, list(texts(DiscFrameSizes), discPalSize(number)),
                            videoBitrate, {"mp2"}, list(texts(StandardAudioBitrates), 10),
                            list({"44100 Hz"}, 0));
    // Makes applyPanel select the size a second time, by the disc that the drop-down shows rather
    // than by the panel being applied.
    panel.sizeFollowsChosenDisc = true;
    return panel;
}

// An audio-only panel: the four video combos emptied, one audio codec.
Panel audioPanel(int32_t number, const char* codec, int audioBitrate,
                 std::span<const std::string_view> samplingRates, int samplingRate) {
    Panel panel;
    panel.number = number;
    // Emptied video combos are what marks a profile as sound only. With codec and size texts both
    // empty, deriveProfileOptions sets DisableVideo, and the empty bitrate text becomes "000",
    // which converts to 0 instead of failing.
    panel.VideoCodec = emptied();
    panel.VideoSize = emptied();
    panel.VideoBitrate = emptied();
    panel.VideoFramerate = emptied();
    panel.AudioCodec = list({codec}, 0);
    panel.AudioBitrate = list(texts(StandardAudioBitrates), audioBitrate);
    panel.SamplingRate = list(texts(samplingRates), samplingRate);
    panel.AudioChannels = kStereo;
    panel.AspectRatio = kOriginalAspect;
    return panel;
}

Panel mobilePanel(int32_t number, Texts videoCodecs) {
    // AMR narrowband is mono sound at 8000 Hz, hence the single sampling rate and kMono. Its
    // bitrates say "bps", so the derivation adds no zeros: the default "7400 bps" gives 7400,
    // while the video default "512 Kbps" gives 512000. The sampling rate's unit is not looked at,
    // only the 8000 before the blank. Size names in brackets are cut off later, "176 x 144 (QCIF)"
    // becoming "176x144".
    return Panel{
        .number = number,
        .VideoCodec = list(std::move(videoCodecs), 0),
        .VideoSize = list(texts({"128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 288 (CIF)",
                                 "704 x 576", "1408 x 1152"}),
                          1),
        .VideoBitrate =
            list(texts({"48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"}), 5),
        .VideoFramerate = list(texts({"Auto", "11 fps", "15 fps"}), 0),
        .AudioCodec = list({"libopencore_amrnb"}, 0),
        .AudioBitrate =
            list(texts({"4750 bps", "5900 bps", "7400 bps", "10200 bps", "12200 bps"}), 2),
        .SamplingRate = list({"8000 bps"}, 0),
        .AudioChannels = kMono,
        .AspectRatio = kUnchanged,
    };
}

std::vector<Panel> buildPanels() {
    // Dropping the first entry moves the others down by one, so position 4 here is the same rate
    // as position 5 in TaggedFrameRates. The iPad's 4 and the Apple TV's 5 below therefore mean
    // the same default.
    const Texts taggedWithoutAuto(TaggedFrameRates.begin() + 1, TaggedFrameRates.end());
    const Texts appleCodecs{"mpeg4", "h264"};

    // A phone or tablet panel: AAC at 128 Kbps / 44100 Hz, "Stereo" and "Original".
    const auto phonePanel = [](int32_t number, Texts videoCodecs, ComboChoices sizes,
                               ComboChoices videoBitrates, ComboChoices frameRates) -> Panel {
        // Size, video bitrate and frame rate lists come from the caller together with their
        // defaults, because these differ between devices; the sound settings are common to all
        // callers.
        return Panel{
            .number = number,
            .VideoCodec = list(std::move(videoCodecs), 0),
            .VideoSize = std::move(sizes),
            .VideoBitrate = std::move(videoBitrates),
            .VideoFramerate = std::move(frameRates),
            .AudioCodec = list({"mpeg4aac"}, 0),
            .AudioBitrate = list(texts(StandardAudioBitrates), 7),
            .SamplingRate = list(texts(StandardSamplingRates), 4),
            .AudioChannels = kStereo,
            .AspectRatio = kOriginalAspect,
        };
    };

    // One panel follows for each row of OutputFormatTable, in the same order. The order only helps
    // reading, as findPanel goes by number, but a row whose number has no panel here or in the
    // modern table would leave the previous panel's settings on screen.
    std::vector<Panel> panels;
    panels.reserve(kProfileCount);

    // Video containers and discs.
    panels.push_back(Panel{
        .number = 22,
        .VideoCodec = list({"mpeg4", "xvid", "divx", "H264", "uncompress"}, 0),
        .VideoSize = list(texts(StandardFrameSizes), 0),
        .VideoBitrate =
            list(texts({"64 Kbps", "80 Kbps", "200 Kbps", "384 Kbps", "512 Kbps", "640 Kbps",
                        "768 Kbps", "1000 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps", "3000 Kbps",
                        "4000 Kbps", "5000 Kbps", "6000 Kbps"}),
                 14),
        .VideoFramerate = list(texts(StandardFrameRates), 0),
        .AudioCodec = list({"mp3", "ac3"}, 0),
        .AudioBitrate = list(texts(StandardAudioBitrates), 7),
        .SamplingRate = list(texts(StandardSamplingRates), 5),
        .AudioChannels = kStereo,
        .AspectRatio = kOriginalAspect,
    });
    // Built with discPanel rather than vcdPanel because the DVD has a size list of its own. Its
    // PAL position 8 counts in DvdFrameSizes, and sizeFollowsChosenDisc must stay off so that no
    // position of DiscFrameSizes is applied to it. The sampling rate starts on 48000 Hz.
    panels.push_back(discPanel(36, "mpeg2video", list(texts(DvdFrameSizes), discPalSize(36)),
                               "6000 Kbps", {"ac3", "mp2"},
                               list(concat(texts(StandardAudioBitrates), {"448 Kbps"}), 13),
                               list({"44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"}, 1)));
    panels.push_back(flashPanel(33));
    panels.push_back(containerPanel(76, {"h264"}, {"ac3"}, 16, 0, 7, 4));
    panels.push_back(containerPanel(26, {"mpeg4"}, {"mpeg4aac"}, 16, 0, 7, 4));
    panels.push_back(containerPanel(27, {"mpeg4", "h264", "xvid"}, {"mpeg4aac"}, 16, 0, 7, 4));
    panels.push_back(containerPanel(28, {"mpeg1video"}, {"mp2"}, 16, 4, 9, 4));
    panels.push_back(containerPanel(29, {"mpeg2video"}, {"mp2", "ac3"}, 16, 4, 9, 4));
    panels.push_back(flashPanel(32));
    // The bitrate texts are converted like the others, so the SVCD's "2040 Kbps" becomes 2040000
    // and the VCD's "1150 Kbps" becomes 1150000 bit/s.
    panels.push_back(vcdPanel(35, "mpeg2video", "2040 Kbps"));
    panels.push_back(vcdPanel(34, "mpeg1video", "1150 Kbps"));
    panels.push_back(containerPanel(31, {"wmv2"}, {"wmav2"}, 16, 0, 7, 5));

    // Audio only.
    panels.push_back(audioPanel(37, "aac", 7, StandardSamplingRates, 5));
    panels.push_back(audioPanel(40, "mpeg4aac", 7, StandardSamplingRates, 5));
    panels.push_back(audioPanel(41, "mp3", 9, StandardSamplingRates, 5));
    panels.push_back(audioPanel(42, "vorbis", 8, StandardSamplingRates, 5));
    // WAV and WMA take their rates from SpacedSamplingRates, so their last argument counts in that
    // list and not in the standard one used by the panels above.
    panels.push_back(audioPanel(44, "pcm_s16le", 7, SpacedSamplingRates, 4));
    panels.push_back(audioPanel(45, "wmav2", 7, SpacedSamplingRates, 5));

    // Devices.
    panels.push_back(mobilePanel(0, {"mpeg4", "h263", "h264"}));
    panels.push_back(mobilePanel(1, {"mpeg4", "h263"}));
    panels.push_back(phonePanel(10, {"mpeg4"}, list({"640 x 480"}, 0),
                                list(texts(DeviceVideoBitrates), 4),
                                list(texts(TaggedFrameRates), 5)));
    panels.push_back(phonePanel(21, appleCodecs, list(texts(MobileFrameSizes), 1),
                                list(texts(DeviceVideoBitrates), 4), list(taggedWithoutAuto, 4)));
    panels.push_back(phonePanel(
        18, appleCodecs, list(texts(MobileFrameSizes), 1),
        list(texts({"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "1800 Kbps", "2500 Kbps"}),
             5),
        list(texts(TaggedFrameRates), 5)));
    // Written out instead of using phonePanel because the iPod also offers "ac3" and leaves the
    // channel and aspect selections as they stand.
    panels.push_back(Panel{
        .number = 3,
        .VideoCodec = list(appleCodecs, 0),
        .VideoSize = list({"320 x 240", "640 x 480"}, 0),
        .VideoBitrate = list(texts(DeviceVideoBitrates), 4),
        .VideoFramerate = list(texts(TaggedFrameRates), 5),
        .AudioCodec = list({"mpeg4aac", "ac3"}, 0),
        .AudioBitrate = list(texts(StandardAudioBitrates), 7),
        .SamplingRate = list(texts(StandardSamplingRates), 4),
        .AudioChannels = kUnchanged,
        .AspectRatio = kUnchanged,
    });
    panels.push_back(phonePanel(48, appleCodecs, list(texts(MobileFrameSizes), 1),
                                list(texts(DeviceVideoBitrates), 4), list(taggedWithoutAuto, 4)));
    // The added sizes are written without blanks, which makes no difference later: GetFrameSize
    // removes blanks, so "1280x720" and "1280 x 720" give the same result. They are appended, so
    // the default 1 still points into MobileFrameSizes. Frame rate position 5 in the shortened
    // list is position 6 in TaggedFrameRates.
    panels.push_back(phonePanel(
        77, appleCodecs,
        list(concat(texts(MobileFrameSizes),
                    {"1280x720", "1280x752", "1280x960", "1440x810", "1440x1080", "1920x1080"}),
             1),
        list(texts({"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "1800 Kbps", "2500 Kbps",
                    "3000 Kbps", "4000 Kbps", "5000 Kbps", "6000 Kbps"}),
             5),
        list(taggedWithoutAuto, 5)));
    // The defaults work out as 320 x 240 at 512 Kbps and 24 fps, with sound at 80 Kbps and 44100
    // Hz. This profile has short lists of its own, so these positions cannot be compared with
    // those of the standard lists.
    panels.push_back(Panel{
        .number = 67,
        .VideoCodec = list({"mpeg4"}, 0),
        .VideoSize = list({"176 x 144", "240 x 180", "320 x 240"}, 2),
        .VideoBitrate =
            list(texts({"80 Kbps", "120 Kbps", "200 Kbps", "256 Kbps", "300 Kbps", "512 Kbps"}), 5),
        .VideoFramerate = list(texts({"11 fps", "15 fps", "20 fps", "24 fps", "25 fps"}), 3),
        .AudioCodec = list({"mpeg4aac"}, 0),
        .AudioBitrate =
            list(texts({"40 Kbps", "48 Kbps", "64 Kbps", "80 Kbps", "96 Kbps", "112 Kbps"}), 3),
        .SamplingRate = list(texts(StandardSamplingRates), 4),
        .AudioChannels = kUnchanged,
        .AspectRatio = kUnchanged,
    });
    // Starts on 176 x 144, 256 Kbps, 15 fps and 4750 bps. The two blanks in "8000  Hz" do no harm,
    // because the number ends at the first one and 8000 is read.
    panels.push_back(Panel{
        .number = 69,
        .VideoCodec = list({"mpeg4", "h263"}, 0),
        .VideoSize = list({"176 x 144", "240 x 180", "320 x 240"}, 0),
        .VideoBitrate = list(texts({"48 Kbps", "64 Kbps", "96 Kbps", "120 Kbps", "128 Kbps",
                                    "256 Kbps", "512 Kbps"}),
                             5),
        .VideoFramerate =
            list(texts({"Auto", "11 fps", "15 fps", "20 fps", "24 fps", "25 fps"}), 2),
        .AudioCodec = list({"amr_nb", "mpeg4aac"}, 0),
        .AudioBitrate = list(texts({"4750 bps", "5150 bps", "5900 bps", "6700 bps", "7400 bps",
                                    "7950 bps", "10200 bps", "12200 bps"}),
                             0),
        .SamplingRate = list({"8000  Hz", "16000 Hz"}, 0),
        .AudioChannels = kUnchanged,
        .AspectRatio = kUnchanged,
    });

    // Game consoles.
    panels.push_back(Panel{
        .number = 53,
        .VideoCodec = list({"mpeg4", "h264", "xvid"}, 0),
        .VideoSize = list({"160 x 112", "320 x 240", "368 x 208", "480 x 272"}, 2),
        .VideoBitrate = list({"768 Kbps"}, 0),
        .VideoFramerate = list({"14.985 fps", "29.97 fps"}, 1),
        .AudioCodec = list({"mpeg4aac"}, 0),
        .AudioBitrate =
            list(texts({"32 Kbps", "48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "160 Kbps"}), 2),
        .SamplingRate = list({"24000 Hz"}, 0),
        .AudioChannels = kStereo,
        .AspectRatio = kOriginalAspect,
    });
    // Starts on 720 x 480 at 3000 Kbps, with sound at 96 Kbps (position 5 of the standard audio
    // bitrates).
    panels.push_back(Panel{
        .number = 58,
        .VideoCodec = list({"h264"}, 0),
        .VideoSize = list({"640 x 480", "720 x 480", "720 x 576"}, 1),
        .VideoBitrate =
            list(texts({"1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps", "3000 Kbps"}), 4),
        .VideoFramerate = list({"29.97 fps"}, 0),
        .AudioCodec = list({"mpeg4aac"}, 0),
        .AudioBitrate = list(texts(StandardAudioBitrates), 5),
        .SamplingRate = list(texts(SpacedSamplingRates), 4),
        .AudioChannels = kStereo,
        .AspectRatio = kOriginalAspect,
    });
    return panels;
}

// The modern video panels: the standard sizes up to 3840 x 2160, bitrates of codecs that need
// about half of H.264's for the same picture, and the standard rates plus 50 and 60 fps.
Panel modernVideoPanel(int32_t number, const char* videoCodec, Texts audioCodecs, int audioBitrate,
                       int samplingRate) {
    // The two zeros stand for the video bitrate and frame rate defaults, which do not matter here:
    // both lists are replaced below with defaults of their own. Codecs, audio bitrate, sampling
    // rate, channels and aspect ratio stay as containerPanel sets them.
    Panel panel = containerPanel(number, {videoCodec}, std::move(audioCodecs), 0, 0, audioBitrate,
                                 samplingRate);
    panel.VideoSize = list(concat(texts(StandardFrameSizes), {"2560 x 1440", "3840 x 2160"}), 0);
    // Position 5 is "3000 Kbps".
    panel.VideoBitrate =
        list(texts({"500 Kbps", "800 Kbps", "1000 Kbps", "1500 Kbps", "2000 Kbps", "3000 Kbps",
                    "4000 Kbps", "6000 Kbps", "8000 Kbps", "12000 Kbps", "16000 Kbps"}),
             5);
    panel.VideoFramerate = list(concat(texts(StandardFrameRates), {"50.0 fps", "60.0 fps"}), 0);
    return panel;
}

std::vector<Panel> buildModernPanels() {
    // Opus codes at 48000 Hz and at the four rates that divide it, nothing else.
    static constexpr std::array<std::string_view, 5> opusRates{"8000 Hz", "12000 Hz", "16000 Hz",
                                                               "24000 Hz", "48000 Hz"};
    // Each constant is valid for one list only. 48000 Hz is position 4 in opusRates but 5 in the
    // standard sampling rates, where 4 is 44100 Hz; taking the wrong constant selects another rate
    // without any error. The two bitrate constants both count in StandardAudioBitrates.
    constexpr int kOpus96Kbps = 5;
    constexpr int kOpus48000Hz = 4;
    constexpr int kAac128Kbps = 7;
    constexpr int k44100Hz = 4;
    constexpr int k48000Hz = 5;

    std::vector<Panel> panels;
    panels.reserve(kModernProfileCount);
    panels.push_back(modernVideoPanel(80, "hevc", {"mpeg4aac"}, kAac128Kbps, k44100Hz));
    // This profile keeps the standard sampling rates because it offers AAC beside Opus, so it
    // needs k48000Hz to start on a rate that Opus can code.
    panels.push_back(modernVideoPanel(81, "hevc", {"opus", "mpeg4aac"}, kOpus96Kbps, k48000Hz));
    for (const auto& [number, codec] : {std::pair{82, "vp9"}, std::pair{83, "av1"}}) {
        Panel panel = modernVideoPanel(number, codec, {"opus"}, kOpus96Kbps, kOpus48000Hz);
        // Needed because modernVideoPanel fills in the standard rates, which do not belong to a
        // profile whose only sound codec is Opus. Until this line, position 4 points at 44100 Hz
        // in that list; afterwards it is 48000 Hz.
        panel.SamplingRate = list(texts(opusRates), kOpus48000Hz);
        panels.push_back(std::move(panel));
    }
    panels.push_back(audioPanel(84, "opus", kOpus96Kbps, opusRates, kOpus48000Hz));
    // FLAC keeps every sample: its size follows the sound, not a bitrate, and its rate,
    // channels and depth are the source's unless the user chooses otherwise.
    const Texts original{std::string(kOriginalSound)};
    // Takes over the emptied video combos and the aspect ratio from audioPanel. Bitrate, sampling
    // rate and channels set by this call are all overwritten below.
    Panel flac = audioPanel(85, "flac", 0, StandardSamplingRates, k44100Hz);
    // The text must begin with a number and a blank, or the derivation throws on it. "0 Kbps
    // (Lossless)" is read as "0", gets "000" added for its Kbps and converts to 0.
    flac.AudioBitrate = list({"0 Kbps (Lossless)"}, 0);
    // "Original" goes in front, so 0 selects it and each standard rate stands one position later
    // than usual. The derivation recognises this text and leaves the sampling rate not set.
    flac.SamplingRate = list(concat(original, texts(StandardSamplingRates)), 0);
    flac.AudioChannelEntries = concat(original, texts(kStandardChannels));
    // Position 0 in this panel's own channel list is "Original", not stereo, so kStereo would be
    // misleading here.
    flac.AudioChannels = 0;
    panels.push_back(std::move(flac));
    return panels;
}

// The VCD/SVCD size step: the chosen disc's PAL size when its panel shares the step, else CIF.
int chosenDiscSizeIndex(const window::TForm1& form) {
    // Goes by the format drop-down and not by the panel being applied, so the two may differ. With
    // the SVCD chosen the result is 6, with the VCD 3. The DVD gives the CIF position although it
    // has disc facts, because its own position counts in DvdFrameSizes and would mean nothing in
    // DiscFrameSizes. A separator or unknown text gives CIF too.
    const TheAVCodec* chosen = findProfile(form.ComboOutputFormat.text());
    if (chosen == nullptr) {
        return kCifSizeIndex;
    }
    const Panel* panel = findPanel(chosen->Number);
    const DiscFormat* disc = findDiscFormat(chosen->Number);
    return panel != nullptr && panel->sizeFollowsChosenDisc && disc != nullptr ? disc->palSizeIndex
                                                                               : kCifSizeIndex;
}

}  // namespace

const std::vector<Panel>& allPanels() {
    // Built at the first call, which C++ makes safe between threads, and kept until the program
    // ends, so pointers from findPanel stay valid. buildPanels must not call allPanels or
    // findPanel: entering this initialization again while it runs is undefined behaviour.
    static const std::vector<Panel> panels = buildPanels();
    return panels;
}

const std::vector<Panel>& modernPanels() {
    static const std::vector<Panel> panels = buildModernPanels();
    return panels;
}

const Panel* findPanel(int32_t number) {
    // The first match wins and the modern table comes second, so a modern panel reusing a number
    // of the first table would never be found. The modern numbers run from 80 to 85, clear of the
    // others.
    for (const std::vector<Panel>* table : {&allPanels(), &modernPanels()}) {
        for (const Panel& panel : *table) {
            if (panel.number == number) {
                return &panel;
            }
        }
    }
    return nullptr;
}

// Fills the lists only and selects nothing; the codec combos are left out, as their entries depend
// on the profile.
void FillStandardLists(window::TForm1& form) {
    form.ComboVideoSize.setItems(texts(StandardFrameSizes));
    form.ComboVideoBitrate.setItems(texts(StandardVideoBitrates));
    form.ComboVideoFramerate.setItems(texts(StandardFrameRates));
    form.ComboAudioBitrate.setItems(texts(StandardAudioBitrates));
    form.ComboSamplingRate.setItems(texts(StandardSamplingRates));
}

void applyPanel(window::TForm1& form, const Panel& panel) {
    for (const PanelCombo& entry : kPanelCombos) {
        const ComboChoices& choices = panel.*entry.choices;
        window::TComboBox& combo = form.*entry.combo;
        switch (choices.action) {
            case ComboChoices::Action::Unchanged:
                // Neither entries nor selection are touched, so the combo keeps what the previous
                // panel or the user left in it.
                break;
            case ComboChoices::Action::Emptied:
                combo.clear();
                break;
            case ComboChoices::Action::List:
                // The entries must be set before the index, which counts in the new list.
                combo.setItems(choices.entries);
                combo.setItemIndex(choices.defaultIndex);
                break;
        }
    }
    // Has to follow the loop, which has just filled the size combo and selected the panel's own
    // default; this selection replaces that default.
    if (panel.sizeFollowsChosenDisc) {
        form.ComboVideoSize.setItemIndex(chosenDiscSizeIndex(form));
    }
    // Runs for every panel, so that the standard channels come back after a panel with its own
    // list, even when the new panel does not choose a channel entry. It must come before the
    // selection below, whose index counts in the list set here.
    setChannelEntries(form.ComboAudioChannels, panel.AudioChannelEntries.empty()
                                                   ? texts(kStandardChannels)
                                                   : panel.AudioChannelEntries);
    // Tests whether an index is present, not its value, so position 0 is applied like any other
    // and only kUnchanged skips the step.
    if (panel.AudioChannels) {
        form.ComboAudioChannels.setItemIndex(*panel.AudioChannels);
    }
    if (panel.AspectRatio) {
        form.ComboAspectRatio.setItemIndex(*panel.AspectRatio);
    }
}

void applyProfilePanel(window::TForm1& form, int32_t number) {
    // A number without a panel changes nothing in the form.
    if (const Panel* panel = findPanel(number)) {
        applyPanel(form, *panel);
    }
}

}  // namespace tavero::profiles
