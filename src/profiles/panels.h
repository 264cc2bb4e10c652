// The profiles' panels: the choice lists and default selections each profile puts into the
// settings combos. Panels are data (one Panel per profile number), applied by one routine.
//
// The texts are read back by the derivation and the conversion, so every one of them is part of
// the program's interface: doubled and trailing blanks, "bps" beside "Kbps" and sizes without
// blanks are all deliberate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/forms.h"

namespace tavero::profiles {

// Choice lists shared by several panels.
inline constexpr std::array<std::string_view, 28> StandardFrameSizes{
    "Original Video Size", "128 x 96 (SQCIF)", "160 x 120 (QVGA)", "176 x 120",  "176 x 144 (QCIF)",
    "192 x 144",           "208 x 176",        "220 x 176",        "240 x 180",  "320 x 200",
    "320 x 240 (VGA)",     "352 x 240",        "352 x 288 (CIF)",  "480 x 272",  "480 x 360",
    "480 x 480",           "480 x 576",        "624 x 352",        "640 x 352",  "640 x 480",
    "704 x 576 (4CIF)",    "720 x 480",        "720 x 576",        "1280 x 720", "1280 x 960",
    "1440 x 810",          "1440 x 1080",      "1920 x 1080"};
inline constexpr std::array<std::string_view, 17> StandardVideoBitrates{
    "192 Kbps",  "200 Kbps",  "216 Kbps",  "384 Kbps",  "512 Kbps",  "640 Kbps",
    "768 Kbps",  "1000 Kbps", "1200 Kbps", "1500 Kbps", "1600 Kbps", "2000 Kbps",
    "2500 Kbps", "3000 Kbps", "4000 Kbps", "5000 Kbps", "6000 Kbps"};
inline constexpr std::array<std::string_view, 7> StandardFrameRates{
    "Auto", "14.985 fps", "15.0 fps", "23.975 fps", "25.0 fps", "29.97 fps", "30.0 fps"};
inline constexpr std::array<std::string_view, 7> TaggedFrameRates{
    "Auto",           "14.985 fps",       "15.0 fps", "23.975 fps",
    "25.0 fps [PAL]", "29.97 fps [NTSC]", "30.0 fps"};
inline constexpr std::array<std::string_view, 13> StandardAudioBitrates{
    "32 Kbps",  "40 Kbps",  "48 Kbps",  "64 Kbps",  "80 Kbps",  "96 Kbps", "112 Kbps",
    "128 Kbps", "160 Kbps", "192 Kbps", "224 Kbps", "256 Kbps", "320 Kbps"};
inline constexpr std::array<std::string_view, 8> StandardSamplingRates{
    "8000 Hz", "16000 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};
// As StandardSamplingRates, but the first entry has two blanks before its unit.
inline constexpr std::array<std::string_view, 8> SpacedSamplingRates{
    "8000  Hz", "16000 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};
inline constexpr std::array<std::string_view, 5> DeviceVideoBitrates{
    "512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps"};
inline constexpr std::array<std::string_view, 4> MobileFrameSizes{"480 x 320", "640 x 480",
                                                                  "640 x 360", "720 x 404"};

// Disc lists. The frame-rate handler reselects a disc panel's size by position in these lists,
// so their order matters (the DVD list is deliberately not sorted by size).
inline constexpr std::array<std::string_view, 9> DiscFrameSizes{
    "128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240", "352 x 288 (CIF)", "480 x 272",
    "480 x 480",        "480 x 576",        "640 x 480", "704 x 576 (4CIF)"};
inline constexpr std::array<std::string_view, 12> DvdFrameSizes{
    "128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240", "352 x 288 (CIF)",
    "480 x 272",        "480 x 480",        "640 x 480", "704 x 576 (4CIF)",
    "720 x 576",        "720 x 480",        "724 x 480", "724 x 576"};
inline constexpr std::array<std::string_view, 3> DiscFrameRates{"Auto", "PAL", "NTSC"};

// The channel entries of every panel but the lossless one's, which starts with "Original".
inline constexpr std::array<std::string_view, 2> kStandardChannels{"Stereo", "Mono"};
// The first entry of a lossless panel's rate and channel lists: as the source has it.
inline constexpr std::string_view kOriginalSound = "Original";

// What a panel does to one of the seven list combos.
struct ComboChoices {
    enum class Action {
        Unchanged,  // keeps its entries and its selection
        Emptied,    // no entries, no selection
        List,       // the entries below, then the default selected
    };
    Action action = Action::Unchanged;
    std::vector<std::string> entries;
    int defaultIndex = -1;

    std::string defaultText() const {
        return action == Action::List && defaultIndex >= 0 &&
                       defaultIndex < static_cast<int>(entries.size())
                   ? entries[static_cast<std::size_t>(defaultIndex)]
                   : std::string();
    }
};

struct Panel {
    int32_t number = -1;
    ComboChoices VideoCodec;
    ComboChoices VideoSize;
    ComboChoices VideoBitrate;
    ComboChoices VideoFramerate;
    ComboChoices AudioCodec;
    ComboChoices AudioBitrate;
    ComboChoices SamplingRate;
    // The entries of ComboAudioChannels: empty for kStandardChannels. A panel with other
    // entries than the combo holds replaces them, keeping the choice where it is among them.
    std::vector<std::string> AudioChannelEntries = {};
    // Index to select in ComboAudioChannels (0 "Stereo", 1 "Mono" of kStandardChannels) and
    // ComboAspectRatio (0 "Original"); no value leaves the combo as it is.
    std::optional<int> AudioChannels;
    std::optional<int> AspectRatio;
    // The VCD and SVCD panels share a size step that takes its default from the profile chosen
    // in ComboOutputFormat rather than from VideoSize.defaultIndex.
    bool sizeFollowsChosenDisc = false;
};

// The seven list combos of a panel, paired with the window's combo each one fills.
struct PanelCombo {
    const char* name;
    ComboChoices Panel::*choices;
    window::TComboBox window::TForm1::*combo;
};
extern const std::array<PanelCombo, 7> kPanelCombos;

// Every profile's panel, in catalogue order.
const std::vector<Panel>& allPanels();
// The modern profiles' panels, in the order of kModernFormatTable.
const std::vector<Panel>& modernPanels();
// The panel of the profile numbered `number` (of either table), or nullptr.
const Panel* findPanel(int32_t number);

// Fills size, video bitrate, frame rate, audio bitrate and sampling rate with the standard lists
// and selects nothing in them.
void FillStandardLists(window::TForm1& form);

// Applies `panel` to the settings combos. Selections are made from code, so no change event runs.
void applyPanel(window::TForm1& form, const Panel& panel);

// Applies the panel of the profile numbered `number`, raising no change event. A number without
// a panel changes nothing.
void applyProfilePanel(window::TForm1& form, int32_t number);

}  // namespace tavero::profiles
