// The modern output formats in the drop-down: hidden by default, shown after a further separator,
// hidden again while one is chosen; their rows and panels beside the others'.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "profiles/catalogue.h"
#include "profiles/panels.h"
#include "window/forms.h"

namespace tavero::profiles {
namespace {

using window::TForm1;
using Items = std::vector<std::string>;

const std::string kSeparator = std::string(14, ' ') + std::string(41, '-');

const Items kModernEntries{"MP4 - H.265/HEVC Video (*.mp4)",
                           "MKV - H.265/HEVC Video (*.mkv)",
                           "WebM - VP9 Video (*.webm)",
                           "WebM - AV1 Video (*.webm)",
                           "Opus Audio (*.opus)",
                           "FLAC - Free Lossless Audio (*.flac)"};

struct Window {
    TForm1 form;
    Items specified;
    Window() {
        FillComboOutputFormat(form);
        connectProfileHandlers(form);
        specified = form.ComboOutputFormat.items();
        window::TListItem row;
        row.caption = "/media/clip.mov";
        row.checked = true;
        form.ListView1.add(row);
    }
    int indexOf(const std::string& text) const {
        const Items& items = form.ComboOutputFormat.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST(ModernFormats, ShownAfterASeparatorAndHiddenAgainToTheSpecifiedList) {
    Window w;
    TForm1& form = w.form;
    ASSERT_EQ(form.ComboOutputFormat.count(), kOutputFormatEntryCount);
    EXPECT_FALSE(modernFormatsShown(form));
    form.ComboOutputFormat.userSelect(5);  // "MP4 - MPEG4 Video (*.mp4)"

    showModernFormats(form, true);
    Items expected = w.specified;
    expected.push_back(kSeparator);
    expected.insert(expected.end(), kModernEntries.begin(), kModernEntries.end());
    EXPECT_EQ(form.ComboOutputFormat.items(), expected);
    EXPECT_EQ(form.ComboOutputFormat.count(), kModernOutputFormatEntryCount);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 5);
    showModernFormats(form, true);  // a second time adds nothing
    EXPECT_EQ(form.ComboOutputFormat.items(), expected);

    // The new separator is a separator like the others: choosing it changes nothing.
    form.ComboOutputFormat.userSelect(kOutputFormatEntryCount);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 5);

    // Hidden while a specified profile is chosen: exactly the specified list, choice kept.
    showModernFormats(form, false);
    EXPECT_EQ(form.ComboOutputFormat.items(), w.specified);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 5);
    EXPECT_EQ(form.CurrentOutputFormat, "MP4");
}

TEST(ModernFormats, ChoosingOneAppliesItsPanelAndHidingThemReturnsToTheFirstProfile) {
    Window w;
    TForm1& form = w.form;
    showModernFormats(form, true);
    form.ComboOutputFormat.userSelect(w.indexOf("WebM - VP9 Video (*.webm)"));
    EXPECT_EQ(form.CurrentOutputFormat, "WEBM");
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kOutput], "WEBM");
    EXPECT_EQ(form.ComboVideoCodec.text(), "vp9");
    EXPECT_EQ(form.ComboAudioCodec.text(), "opus");
    EXPECT_EQ(form.ComboSamplingRate.text(), "48000 Hz");

    showModernFormats(form, false);
    EXPECT_EQ(form.ComboOutputFormat.items(), w.specified);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 0);
    EXPECT_EQ(form.CurrentOutputFormat, "AVI");
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kOutput], "AVI");
    EXPECT_EQ(form.ComboVideoCodec.items(), (Items{"mpeg4", "xvid", "divx", "H264", "uncompress"}));
    // The separator undo goes back to the first profile, not to the hidden entry.
    form.ComboOutputFormat.userSelect(12);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 0);
}

// The lossless panel keeps the source's sound unless the user chooses otherwise; the panels
// after it get the channel list back, with the user's "Mono" kept and "Original" as "Stereo".
TEST(ModernFormats, LosslessListsStartWithOriginalAndTheNextPanelRestoresTheChannels) {
    const Items sampling{"Original", "8000 Hz",  "16000 Hz", "22050 Hz", "32000 Hz",
                         "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};
    const struct {
        const char* chosenInFlac;
        const char* next;
        const char* channelsAfter;
    } cases[] = {
        {"Original", "iPod (*.mp4)", "Stereo"},  // the iPod leaves the choice as it is
        {"Mono", "iPod (*.mp4)", "Mono"},
        {"Mono", "AVI - Audio Video Interleave (*.avi)", "Stereo"},  // AVI chooses its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosenInFlac) + " then " + c.next);
        Window w;
        TForm1& form = w.form;
        showModernFormats(form, true);
        form.ComboOutputFormat.userSelect(w.indexOf("FLAC - Free Lossless Audio (*.flac)"));
        EXPECT_EQ(form.ComboSamplingRate.items(), sampling);
        EXPECT_EQ(form.ComboSamplingRate.text(), "Original");
        EXPECT_EQ(form.ComboAudioChannels.items(), (Items{"Original", "Stereo", "Mono"}));
        EXPECT_EQ(form.ComboAudioChannels.text(), "Original");

        const Items& channels = form.ComboAudioChannels.items();
        form.ComboAudioChannels.userSelect(static_cast<int>(
            std::find(channels.begin(), channels.end(), c.chosenInFlac) - channels.begin()));
        form.ComboOutputFormat.userSelect(w.indexOf(c.next));
        EXPECT_EQ(form.ComboAudioChannels.items(), (Items{"Stereo", "Mono"}));
        EXPECT_EQ(form.ComboAudioChannels.text(), c.channelsAfter);
    }
}

TEST(ModernFormats, RowsAndPanelsStandBesideTheSpecifiedOnes) {
    std::set<int32_t> numbers;
    std::set<std::string> texts;
    for (const TheAVCodec& row : OutputFormatTable) {
        numbers.insert(row.Number);
        texts.insert(row.ComboText);
    }
    ASSERT_EQ(kModernFormatTable.size(), kModernEntries.size());
    ASSERT_EQ(modernPanels().size(), kModernFormatTable.size());
    for (std::size_t i = 0; i < kModernFormatTable.size(); ++i) {
        const TheAVCodec& row = kModernFormatTable[i];
        SCOPED_TRACE(row.ComboText);
        EXPECT_EQ(row.ComboText, kModernEntries[i]);
        EXPECT_TRUE(numbers.insert(row.Number).second) << row.Number;
        EXPECT_TRUE(texts.insert(row.ComboText).second);
        EXPECT_EQ(findProfile(row.ComboText), &row);
        ASSERT_EQ(findPanel(row.Number), &modernPanels()[i]);
    }
    // The specified profiles keep exactly their own panels.
    EXPECT_EQ(allPanels().size(), OutputFormatTable.size());
}

}  // namespace
}  // namespace tavero::profiles
