/*
 * Ties the text chosen in the output-format drop-down to a profile row, and through the row's
 * Number to the settings panel and, for discs, to the frame sizes of the two norms. A format
 * change goes through ComboOutputFormatChange, which has the panel applied, copies the new format
 * tag into the file list and remembers the entry. That remembered index, kept in the form, is
 * where a click on a separator line returns to. The lookups start from the text the combo shows,
 * so the combo must already show the new choice when a panel is applied or options are derived.
 */
#include "profiles/catalogue.h"

#include <algorithm>
#include <cctype>

#include "base/helpers.h"
#include "profiles/derivation.h"
#include "profiles/panels.h"

namespace tavero::profiles {

// Row order is drop-down order, and the group ends below count rows of this table, so a row added
// to a group moves them. ComboText is also the lookup key, here and in kDeviceLimitsTable, so a
// changed text must change in both.
const std::array<TheAVCodec, kProfileCount> OutputFormatTable{{
    {"AVI - Audio Video Interleave (*.avi)", "AVI", 22},
    {"DVD - DVD Mpeg2 Format (*.mpg)", "MPG", 36},
    {"FLV - Flash Video (*.flv)", "FLV", 33},
    {"MKV - Matroska Video (*.mkv)", "MKV", 76},
    {"MOV - QuickTime Video (*.mov)", "MOV", 26},
    {"MP4 - MPEG4 Video (*.mp4)", "MP4", 27},
    {"MPEG-1 Movie (*.mpg)", "MPG", 28},
    {"MPEG-2 Movie (*.mpg)", "MPG", 29},
    {"SWF - Flash Swf (*.swf)", "SWF", 32},
    {"SVCD (*.mpg)", "MPG", 35},
    {"VCD (*.mpg)", "MPG", 34},
    {"WMV - Windows Media Video (*.wmv)", "WMV", 31},
    {"AAC - Advance Audio Coding (*.aac)", "AAC", 37},
    {"M4A - Mpeg4 Audio File (*.m4a)", "M4A", 40},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", "MP3", 41},
    {"OGG - Ogg Vorbis Audio (*.ogg)", "OGG", 42},
    {"WAV - Waveform Audio (*.wav)", "WAV", 44},
    {"WMA - Windows Media Audio (*.wma)", "WMA", 45},
    {"3GP - Mobile Video Format (*.3gp)", "3GP", 0},
    {"3G2 - Mobile Video Format (*.3g2)", "3G2", 1},
    {"Apple TV (*.mp4)", "MP4", 10},
    {"iPad (*.mp4)", "MP4", 21},
    {"iPhone (*.mp4)", "MP4", 18},
    {"iPod (*.mp4)", "MP4", 3},
    {"MP4 for Android (*.mp4)", "MP4", 48},
    {"Samsung Galaxy Series (*.mp4)", "MP4", 77},
    {"BlackBerry MPEG-4 Video (*.mp4)", "MP4", 67},
    {"BlackBerry 3GP Video (*.3gp)", "3GP", 69},
    {"PSP Video (*.mp4)", "MP4", 53},
    {"PS3 Video (*.mp4)", "MP4", 58},
}};

// "Auto" stands for PAL on every disc, since the discs' panels pair "Auto" with the PAL frame
// size. The DVD's sizes stand in DvdFrameSizes, the others' in DiscFrameSizes.
const std::array<DiscFormat, 3> kDiscFormats{{
    {.number = 36,
     .target = engine::ttDVD,
     .autoNorm = engine::ntPAL,
     .palSizeIndex = 8,
     .ntscSizeIndex = 9},
    {.number = 35,
     .target = engine::ttSVCD,
     .autoNorm = engine::ntPAL,
     .palSizeIndex = 6,
     .ntscSizeIndex = 5},
    {.number = 34,
     .target = engine::ttVCD,
     .autoNorm = engine::ntPAL,
     .palSizeIndex = 3,
     .ntscSizeIndex = 2},
}};

const char* const kSeparatorLine = "              -----------------------------------------";
// This must stay a leading part of kSeparatorLine and must not occur in a profile's text:
// ComboOutputFormatChange searches for it anywhere in the chosen text.
const char* const kSeparatorMark = "              ----";

namespace {

// The drop-down's groups: video containers and discs, audio-only formats, devices.
constexpr std::size_t kVideoGroupEnd = 12;
constexpr std::size_t kAudioGroupEnd = 18;

}  // namespace

// Compares whole texts, case included. The loop runs to the end, so of two rows with the same text
// the later one would win. A separator line matches no row and gives nullptr.
const TheAVCodec* findProfile(const std::string& text) {
    const TheAVCodec* found = nullptr;
    for (const TheAVCodec& row : OutputFormatTable) {
        if (text == row.ComboText) {
            found = &row;
        }
    }
    return found;
}

const DiscFormat* findDiscFormat(int32_t number) {
    for (const DiscFormat& disc : kDiscFormats) {
        if (disc.number == number) {
            return &disc;
        }
    }
    return nullptr;
}

const DiscFormat* chosenDiscFormat(const window::TForm1& form) {
    const TheAVCodec* profile = findProfile(form.ComboOutputFormat.text());
    return profile != nullptr ? findDiscFormat(profile->Number) : nullptr;
}

// The separators shift later entries against the table: rows 0 to 11 keep their index, the lines
// stand at 12 and 19, AAC (row 12) is entry 13 and 3GP (row 18) is entry 20. An entry index is
// therefore no index into OutputFormatTable, which is why profiles are looked up by text.
void FillComboOutputFormat(window::TForm1& form) {
    std::vector<std::string> entries;
    entries.reserve(kOutputFormatEntryCount);
    for (std::size_t i = 0; i < OutputFormatTable.size(); ++i) {
        if (i == kVideoGroupEnd || i == kAudioGroupEnd) {
            entries.emplace_back(kSeparatorLine);
        }
        entries.emplace_back(OutputFormatTable[i].ComboText);
    }
    form.ComboOutputFormat.setItems(std::move(entries));
    form.ComboOutputFormat.setItemIndex(0);
}

void ComboOutputFormatChange(window::TForm1& form) {
    const std::string text = form.ComboOutputFormat.text();
    if (text.find(kSeparatorMark) != std::string::npos) {
        // A separator is no choice: the selection goes back to the last accepted entry, and panel,
        // format tag and list rows stay as they were.
        form.ComboOutputFormat.setItemIndex(form.PreviousOutputFormatIndex);
        return;
    }
    // Must come before the loop, since it sets the CurrentOutputFormat that the loop writes into
    // every row of the list.
    ApplyOutputFormatPanel(form);
    for (int row = 0; row < form.ListView1.count(); ++row) {
        form.ListView1.setSubItem(row, window::kOutput, form.CurrentOutputFormat);
    }
    form.ComboOutputFormat.setDropDownCount(kOutputFormatDropDownRows);
    // Reached only for an entry that is no separator, so the remembered index never points at one.
    form.PreviousOutputFormatIndex = form.ComboOutputFormat.itemIndex();
}

void ComboOutputFormatDropDown(window::TForm1& form) {
    form.ComboOutputFormat.setDropDownCount(kOutputFormatDropDownRows);
}

void ApplyOutputFormatPanel(window::TForm1& form) {
    if (const TheAVCodec* profile = findProfile(form.ComboOutputFormat.text())) {
        form.CurrentOutputFormat = profile->OutFormat;
        applyProfilePanel(form, profile->Number);
    }
}

// With no matching profile, OutputOptions keeps what it held before.
void DeriveOutputOptions(window::TForm1& form) {
    if (findProfile(form.ComboOutputFormat.text())) {
        deriveProfileOptions(form, form.OutputOptions);
    }
}

void ComboVideoFramerateChange(window::TForm1& form) {
    if (const DiscFormat* disc = chosenDiscFormat(form)) {
        const std::string rate = form.ComboVideoFramerate.text();
        // "Auto" is fixed to PAL here and must agree with autoNorm in kDiscFormats. On the DVD,
        // "Auto" and "PAL" select size 8 and any other rate selects size 9; on the VCD these are 3
        // and 2. A size picked by hand is replaced.
        const bool pal = rate == "Auto" || rate == "PAL";
        form.ComboVideoSize.setItemIndex(pal ? disc->palSizeIndex : disc->ntscSizeIndex);
    }
}

void ComboVideoCodecChange(window::TForm1& form) {
    // Lower case is needed because the AVI panel spells its entry "H264". In that panel mpeg4 and
    // h264 select "mp3" (entry 0), divx and xvid select "ac3" (entry 1), and "uncompress" leaves
    // the sound codec alone.
    const std::string codec = base::lower(form.ComboVideoCodec.text());
    if (codec == "mpeg4" || codec == "h264") {
        form.ComboAudioCodec.setItemIndex(0);
    } else if (codec == "divx" || codec == "xvid") {
        form.ComboAudioCodec.setItemIndex(1);
    }
}

// The handlers hold the form by reference, so it must stay at its address for as long as they can
// fire.
void connectProfileHandlers(window::TForm1& form) {
    form.ComboOutputFormat.OnChange = [&form] { ComboOutputFormatChange(form); };
    form.ComboOutputFormat.OnDropDown = [&form] { ComboOutputFormatDropDown(form); };
    form.ComboVideoFramerate.OnChange = [&form] { ComboVideoFramerateChange(form); };
    form.ComboVideoCodec.OnChange = [&form] { ComboVideoCodecChange(form); };
}

}  // namespace tavero::profiles
