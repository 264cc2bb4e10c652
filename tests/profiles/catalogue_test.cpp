// The output-format drop-down: filling, choosing, the separator undo, the "Output" column, the
// list's row count, and the frame-rate and codec handlers of the settings panel.
#include "profiles/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/forms.h"

namespace tavero::profiles {
namespace {

using window::TForm1;
using Items = std::vector<std::string>;

// 14 blanks and 41 dashes make the 55 characters checked below. Both separators carry this same
// text, so only their indexes tell them apart.
const std::string kSeparator = std::string(14, ' ') + std::string(41, '-');

// Positions in the filled drop-down, counted from zero with the separators included: the first
// separator is 12, so AAC is 13, M4A 14 and MP3 15. An entry inserted above one of these shifts
// its number and the numbers after it.
constexpr int kAvi = 0;
constexpr int kDvd = 1;
constexpr int kMp4 = 5;
constexpr int kSvcd = 9;
constexpr int kVcd = 10;
constexpr int kFirstSeparator = 12;
constexpr int kMp3 = 15;
constexpr int kSecondSeparator = 19;
constexpr int k3gp = 20;
constexpr int kPsp = 30;

// A form with its list filled and its handlers connected. The first entry is already selected, but
// no panel has been applied: CurrentOutputFormat stays empty until a change event runs, so the
// tests select a profile before they look at panel contents.
struct Window {
    TForm1 form;
    Window() {
        FillComboOutputFormat(form);
        connectProfileHandlers(form);
    }
    // Puts a row straight into the list with just the cells that the tests read. The caption is
    // the same for each row, so rows are told apart by their position.
    void addRow(bool checked, const std::string& output, const std::string& status = {}) {
        window::TListItem row;
        row.caption = "/media/clip.mov";
        row.checked = checked;
        row.subItems[window::kOutput] = output;
        row.subItems[window::kStatus] = status;
        form.ListView1.add(row);
    }
    // Copies the cells in row order, so comparing the result with a list also checks the number of
    // rows.
    std::vector<std::string> outputColumn() const {
        std::vector<std::string> column;
        for (const auto& row : form.ListView1.items()) {
            column.push_back(row.subItems[window::kOutput]);
        }
        return column;
    }
};

TEST(FillComboOutputFormat, ThirtyTwoEntriesInThreeGroupsWithTheFirstSelected) {
    // 12 video entries, a separator, 6 audio entries, a separator and 12 device entries make 32.
    // The order matters as much as the texts, because the index constants above rely on it.
    const Items expected = {"AVI - Audio Video Interleave (*.avi)",
                            "DVD - DVD Mpeg2 Format (*.mpg)",
                            "FLV - Flash Video (*.flv)",
                            "MKV - Matroska Video (*.mkv)",
                            "MOV - QuickTime Video (*.mov)",
                            "MP4 - MPEG4 Video (*.mp4)",
                            "MPEG-1 Movie (*.mpg)",
                            "MPEG-2 Movie (*.mpg)",
                            "SWF - Flash Swf (*.swf)",
                            "SVCD (*.mpg)",
                            "VCD (*.mpg)",
                            "WMV - Windows Media Video (*.wmv)",
                            kSeparator,
                            "AAC - Advance Audio Coding (*.aac)",
                            "M4A - Mpeg4 Audio File (*.m4a)",
                            "MP3 - Mpeg Layer3 Audio (*.mp3)",
                            "OGG - Ogg Vorbis Audio (*.ogg)",
                            "WAV - Waveform Audio (*.wav)",
                            "WMA - Windows Media Audio (*.wma)",
                            kSeparator,
                            "3GP - Mobile Video Format (*.3gp)",
                            "3G2 - Mobile Video Format (*.3g2)",
                            "Apple TV (*.mp4)",
                            "iPad (*.mp4)",
                            "iPhone (*.mp4)",
                            "iPod (*.mp4)",
                            "MP4 for Android (*.mp4)",
                            "Samsung Galaxy Series (*.mp4)",
                            "BlackBerry MPEG-4 Video (*.mp4)",
                            "BlackBerry 3GP Video (*.3gp)",
                            "PSP Video (*.mp4)",
                            "PS3 Video (*.mp4)"};
    TForm1 form;
    // Copied before filling, to be compared with the items found afterwards.
    const Items initialCodecs = form.ComboVideoCodec.items();
    // An entry that must disappear: filling replaces the old items instead of appending to them.
    form.ComboOutputFormat.setItems({"placeholder"});

    FillComboOutputFormat(form);

    EXPECT_EQ(form.ComboOutputFormat.items(), expected);
    EXPECT_EQ(form.ComboOutputFormat.items()[kFirstSeparator].size(), 55u);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 0);
    // Filling applies no panel: the form's own items are still there.
    EXPECT_EQ(form.ComboVideoCodec.items(), initialCodecs);
    EXPECT_EQ(form.CurrentOutputFormat, "");
}

TEST(Catalogue, TagsAndNumbersAreUniqueWhereTheyMustBe) {
    // 30 profiles are the 32 entries of the drop-down less the two separators, which have no row
    // in the table.
    ASSERT_EQ(OutputFormatTable.size(), 30u);
    for (std::size_t i = 0; i < OutputFormatTable.size(); ++i) {
        // Starting at i + 1 compares each pair once and no entry with itself. The texts must
        // differ because findProfile looks a profile up by its text alone, so of two equal texts
        // one could not be reached.
        for (std::size_t j = i + 1; j < OutputFormatTable.size(); ++j) {
            // Compares the characters; a plain comparison of the two C strings would only compare
            // their addresses.
            EXPECT_STRNE(OutputFormatTable[i].ComboText, OutputFormatTable[j].ComboText);
            EXPECT_NE(OutputFormatTable[i].Number, OutputFormatTable[j].Number);
        }
    }
    EXPECT_EQ(findProfile(kSeparator), nullptr);
    EXPECT_EQ(findProfile("vcd (*.mpg)"), nullptr);  // exact and case-sensitive
    // An assertion, because the next line dereferences the result.
    ASSERT_NE(findProfile("VCD (*.mpg)"), nullptr);
    EXPECT_EQ(findProfile("VCD (*.mpg)")->Number, 34);
}

TEST(ComboOutputFormatChange, SeparatorBringsBackThePreviousEntryAndChangesNothingElse) {
    for (const int separator : {kFirstSeparator, kSecondSeparator}) {
        SCOPED_TRACE(separator);
        Window window;
        TForm1& form = window.form;
        // userSelect acts like a pick by the user and runs the change handler, while setItemIndex
        // only moves the selection. This pick therefore makes MP4 the entry to return to.
        form.ComboOutputFormat.userSelect(kMp4);
        form.ComboVideoBitrate.setItemIndex(2);  // the user's own choice in the panel
        // No profile writes "XYZ", so a rewrite of the column would show even if it wrote MP4
        // again.
        window.addRow(true, "XYZ");
        // An accepted change sets the row count to 28. A count still at 40 afterwards shows that
        // the separator is handled before that step.
        form.ComboOutputFormat.setDropDownCount(40);

        form.ComboOutputFormat.userSelect(separator);

        EXPECT_EQ(form.ComboOutputFormat.itemIndex(), kMp4);
        EXPECT_EQ(form.PreviousOutputFormatIndex, kMp4);
        EXPECT_EQ(form.CurrentOutputFormat, "MP4");
        EXPECT_EQ(form.ComboVideoBitrate.itemIndex(), 2);
        EXPECT_EQ(window.outputColumn(), Items{"XYZ"});
        EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 40);
    }
}

TEST(ComboOutputFormatChange, SeparatorRightAfterStartReturnsToTheShownProfile) {
    Window window;
    TForm1& form = window.form;
    // Only the change event records the entry as the previous one. Without the direct call to the
    // handler below, the separator would have no record of MP3 to go back to.
    form.ComboOutputFormat.setItemIndex(kMp3);  // the stored index, selected from code
    EXPECT_EQ(form.CurrentOutputFormat, "");    // no panel until the change event
    ComboOutputFormatChange(form);              // the window is shown
    ASSERT_EQ(form.CurrentOutputFormat, "MP3");

    form.ComboOutputFormat.userSelect(kSecondSeparator);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), kMp3);
    EXPECT_EQ(form.CurrentOutputFormat, "MP3");
}

TEST(ComboOutputFormatChange, RewritesTheOutputColumnOfEveryRow) {
    Window window;
    TForm1& form = window.form;
    // The rows mix ticked and unticked, finished and failed, filled and empty, because the rewrite
    // must not depend on any of these.
    window.addRow(true, "AVI");
    window.addRow(false, "AVI");
    window.addRow(true, "AVI", "Done");
    window.addRow(false, "", "Error");

    form.ComboOutputFormat.userSelect(kMp3);

    EXPECT_EQ(form.CurrentOutputFormat, "MP3");
    EXPECT_EQ(window.outputColumn(), (Items{"MP3", "MP3", "MP3", "MP3"}));
    EXPECT_EQ(form.PreviousOutputFormatIndex, kMp3);
    // Status and ticks are not touched.
    EXPECT_EQ(form.ListView1.item(2).subItems[window::kStatus], "Done");
    EXPECT_FALSE(form.ListView1.item(1).checked);
}

TEST(ComboOutputFormatChange, WithoutSelectionKeepsTheFormatButStillRewritesTheColumn) {
    Window window;
    TForm1& form = window.form;
    form.ComboOutputFormat.userSelect(k3gp);
    // A copy, not a reference, so that it keeps the 3GP codecs even if the handler refills the
    // combo.
    const Items codecs = form.ComboVideoCodec.items();
    window.addRow(true, "old");

    // With index -1 there is no entry to look up, so the handler keeps 3GP as the current format.
    // It still goes through the rows, which turns "old" into "3GP".
    form.ComboOutputFormat.setItemIndex(-1);
    ComboOutputFormatChange(form);

    EXPECT_EQ(form.CurrentOutputFormat, "3GP");
    EXPECT_EQ(window.outputColumn(), Items{"3GP"});
    EXPECT_EQ(form.ComboVideoCodec.items(), codecs);
}

TEST(ComboOutputFormatDropDown, AlwaysOpensWith28Rows) {
    Window window;
    TForm1& form = window.form;
    // Values below, above and equal to 28: the count is set outright, not just raised or capped.
    for (const int count : {8, 40, 28, 5}) {
        form.ComboOutputFormat.setDropDownCount(count);
        form.ComboOutputFormat.userDropDown();
        EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 28) << count;
    }
    // Raised again so that the next check depends on the selection alone. AVI has been selected
    // since filling, and picking it once more still brings the count back to 28.
    form.ComboOutputFormat.setDropDownCount(40);
    form.ComboOutputFormat.userSelect(kAvi);
    EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 28);
}

TEST(ComboVideoFramerateChange, DiscProfilesReselectTheSizeByNorm) {
    struct Case {
        int profile;
        const char* rate;
        const char* size;
    };
    // NTSC gives the smaller height and PAL the larger, for example 480 against 576 lines for DVD.
    // Auto is treated as PAL. The expected texts must match the combo's entries in full, including
    // the "(CIF)" of the VCD size.
    const Case cases[] = {
        {kDvd, "NTSC", "720 x 480"},       {kDvd, "PAL", "720 x 576"},
        {kDvd, "Auto", "720 x 576"},       {kSvcd, "NTSC", "480 x 480"},
        {kSvcd, "PAL", "480 x 576"},       {kSvcd, "Auto", "480 x 576"},
        {kVcd, "NTSC", "352 x 240"},       {kVcd, "PAL", "352 x 288 (CIF)"},
        {kVcd, "Auto", "352 x 288 (CIF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << ' ' << c.rate);
        Window window;
        TForm1& form = window.form;
        form.ComboOutputFormat.userSelect(c.profile);
        form.ComboVideoSize.setItemIndex(0);  // the user picked another size first
        const Items& rates = form.ComboVideoFramerate.items();
        const auto rate = std::find(rates.begin(), rates.end(), c.rate);
        // Without this stop, a missing rate would be turned into an index past the end of the
        // list.
        ASSERT_NE(rate, rates.end());

        // The distance from the start of the list is the combo index. Picking it runs the
        // frame-rate handler, which has to replace the size chosen above.
        form.ComboVideoFramerate.userSelect(static_cast<int>(rate - rates.begin()));

        EXPECT_EQ(form.ComboVideoSize.text(), c.size);
    }
}

TEST(ComboVideoFramerateChange, OtherProfilesKeepTheSize) {
    for (const int profile : {kAvi, kMp4, kPsp}) {
        SCOPED_TRACE(profile);
        Window window;
        TForm1& form = window.form;
        form.ComboOutputFormat.userSelect(profile);
        // Set from code after the profile's defaults, so it stands for a choice by the user that a
        // frame-rate change must leave alone.
        form.ComboVideoSize.setItemIndex(1);
        form.ComboVideoFramerate.userSelect(0);
        EXPECT_EQ(form.ComboVideoSize.itemIndex(), 1);
    }
}

TEST(ComboVideoCodecChange, SelectsTheAudioCodecByIndex) {
    struct Case {
        int profile;
        // The order counts because "uncompress" leaves the audio codec as it is: after divx it
        // stays at index 1, ac3, but chosen first it stays at the profile's default, index 0, mp3.
        std::vector<const char*> codecs;  // chosen in this order
        int audioIndex;
        const char* audioText;
    };
    // In the AVI panel divx and xvid select audio index 1, while mpeg4 and H264 select 0. In the
    // MP4 and PSP panels xvid leaves the audio combo without a selection, index -1 and empty text;
    // choosing h264 after it in MP4 selects index 0 again.
    const Case cases[] = {
        {kAvi, {"divx"}, 1, "ac3"},
        {kAvi, {"xvid"}, 1, "ac3"},
        {kAvi, {"divx", "mpeg4"}, 0, "mp3"},
        {kAvi, {"divx", "H264"}, 0, "mp3"},
        {kAvi, {"divx", "uncompress"}, 1, "ac3"},
        {kAvi, {"uncompress"}, 0, "mp3"},
        {kMp4, {"xvid"}, -1, ""},
        {kMp4, {"xvid", "h264"}, 0, "mpeg4aac"},
        {kPsp, {"xvid"}, -1, ""},
        {k3gp, {"h263"}, 0, "libopencore_amrnb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << ' ' << c.codecs.back());
        Window window;
        TForm1& form = window.form;
        form.ComboOutputFormat.userSelect(c.profile);
        for (const char* codec : c.codecs) {
            const Items& codecs = form.ComboVideoCodec.items();
            // The search is case-sensitive, so the table must spell a codec as its panel does:
            // "H264" for AVI but "h264" for MP4.
            const auto found = std::find(codecs.begin(), codecs.end(), codec);
            ASSERT_NE(found, codecs.end()) << codec;
            form.ComboVideoCodec.userSelect(static_cast<int>(found - codecs.begin()));
        }
        EXPECT_EQ(form.ComboAudioCodec.itemIndex(), c.audioIndex);
        EXPECT_EQ(form.ComboAudioCodec.text(), c.audioText);
    }
}

}  // namespace
}  // namespace tavero::profiles
