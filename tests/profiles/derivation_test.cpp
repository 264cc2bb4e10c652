// Turning the panel's texts into the numeric settings of the output options record.
#include "profiles/derivation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "profiles/catalogue.h"
#include "window/forms.h"

namespace tavero::profiles {
namespace {

using window::TComboBox;
using window::TForm1;

// The text is cut at the first parenthesis and the blanks are then dropped: "352 x 288 (CIF) (x)"
// becomes "352x288". A text without a parenthesis is kept whole apart from its blanks, and an
// empty one stays empty.
TEST(GetFrameSize, DropsTheNameAndEveryBlank) {
    const std::pair<const char*, const char*> cases[] = {
        {"320 x 240 (VGA)", "320x240"},     {"128 x 96 (SQCIF)", "128x96"},
        {"704 x 576 (4CIF)", "704x576"},    {"1280x720", "1280x720"},
        {"720 x 576", "720x576"},           {"", ""},
        {"128 x 96   (SQCIF)", "128x96"},  // blanks before the name go too
        {"352 x 288 (CIF) (x)", "352x288"},
    };
    for (const auto& [text, size] : cases) {
        EXPECT_EQ(GetFrameSize(text), size) << '"' << text << '"';
    }
}

// The five texts the derivation reads; an empty text leaves the combo without a selection.
struct Texts {
    // The cases fill these fields by position, and all five are strings, so a swapped pair would
    // compile without complaint. Keep the order in step with the tables below.
    std::string videoBitrate;
    std::string audioBitrate;
    std::string samplingRate;
    std::string size;
    std::string codec;
};

// Makes the combo read as the given text, whatever it held before. An empty text is shown by an
// entry that is never selected, since a combo without a selection reads as empty.
void show(TComboBox& combo, const std::string& text) {
    if (text.empty()) {
        combo.setItems({"unselected"});
        return;
    }
    // The wanted text comes second, so code that took the first entry instead of the selected one
    // would read "other" and fail.
    combo.setItems({"other", text});
    combo.setItemIndex(1);
}

// Replaces the form's own items in the five combos. The callers connect no handlers to the form,
// so setting one combo cannot change another.
void showTexts(TForm1& form, const Texts& texts) {
    show(form.ComboVideoBitrate, texts.videoBitrate);
    show(form.ComboAudioBitrate, texts.audioBitrate);
    show(form.ComboSamplingRate, texts.samplingRate);
    show(form.ComboVideoSize, texts.size);
    show(form.ComboVideoCodec, texts.codec);
}

// The numbers are what must be in the record afterwards. A video bitrate of 0 is a written value,
// unlike the -1 of a field that was never reached.
struct DeriveCase {
    const char* what;
    Texts texts;
    int videoBitrate;
    int audioBitrate;
    int sampleRate;
    const char* frameSize;
    bool disableVideo;
};

TEST(deriveProfileOptions, WritesTheNumbersAndTheSize) {
    // The number before the first blank counts: "1000 Kbps" gives 1000 and, times 1000, 1000000.
    // Audio is scaled only for Kbps, so "7400 bps" stays 7400. An empty video bitrate gives 0.
    // Video is disabled only when size and codec are both empty; either one alone keeps it on.
    const DeriveCase cases[] = {
        {"typical video",
         {"1000 Kbps", "128 Kbps", "44100 Hz", "352 x 288 (CIF)", "mpeg4"},
         1000000,
         128000,
         44100,
         "352x288",
         false},
        {"size without blanks",
         {"6000 Kbps", "448 Kbps", "48000 Hz", "1920x1080", "h264"},
         6000000,
         448000,
         48000,
         "1920x1080",
         false},
        {"AMR in bps",
         {"512 Kbps", "7400 bps", "8000 bps", "176 x 144 (QCIF)", "mpeg4"},
         512000,
         7400,
         8000,
         "176x144",
         false},
        {"two blanks before Hz",
         {"256 Kbps", "4750 bps", "8000  Hz", "176 x 144", "mpeg4"},
         256000,
         4750,
         8000,
         "176x144",
         false},
        {"audio only", {"", "192 Kbps", "48000 Hz", "", ""}, 0, 192000, 48000, "", true},
        {"codec without size",
         {"", "128 Kbps", "44100 Hz", "", "mpeg4"},
         0,
         128000,
         44100,
         "",
         false},
        {"size without codec",
         {"512 Kbps", "128 Kbps", "44100 Hz", "640 x 480", ""},
         512000,
         128000,
         44100,
         "640x480",
         false},
        // The Kbps test is case-sensitive; the video bitrate is scaled and the sampling rate is
        // not, whatever unit their texts show.
        {"lower-case kbps",
         {"512 Kbps", "128 kbps", "44100 Hz", "640 x 480", "mpeg4"},
         512000,
         128,
         44100,
         "640x480",
         false},
        {"units ignored",
         {"4750 bps", "128 Kbps", "44 Kbps", "640 x 480", "mpeg4"},
         4750000,
         128000,
         44,
         "640x480",
         false},
    };
    for (const DeriveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 form;
        showTexts(form, c.texts);
        // A new record for each case, because the derivation leaves some fields alone and an
        // earlier case's values would otherwise show through.
        engine::TOutputOptions options;
        deriveProfileOptions(form, options);
        EXPECT_EQ(options.VideoBitrate, c.videoBitrate);
        EXPECT_EQ(options.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(options.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(options.FrameSize, c.frameSize);
        EXPECT_EQ(options.DisableVideo, c.disableVideo);
    }
}

TEST(deriveProfileOptions, OriginalVideoSizeLeavesTheFrameSizeAlone) {
    TForm1 form;
    showTexts(form, {"6000 Kbps", "128 Kbps", "44100 Hz", "Original Video Size", "mpeg4"});
    engine::TOutputOptions options;
    // A preset size, so that both clearing it and writing the text itself would be noticed.
    options.FrameSize = "640x360";
    deriveProfileOptions(form, options);
    EXPECT_EQ(options.FrameSize, "640x360");
    EXPECT_EQ(options.VideoBitrate, 6000000);
}

// The derivation only ever switches the flag on. A record used again after an audio-only profile
// must be reset first, or its video stays off.
TEST(deriveProfileOptions, NeverClearsDisableVideo) {
    TForm1 form;
    showTexts(form, {"6000 Kbps", "128 Kbps", "44100 Hz", "640 x 480", "mpeg4"});
    engine::TOutputOptions options;
    options.DisableVideo = true;
    deriveProfileOptions(form, options);
    EXPECT_TRUE(options.DisableVideo);
}

// A text that is not a whole number stops the derivation with a conversion error; what was
// written before it stays, the rest keeps the reset values.
struct FailCase {
    // There is no field for the sampling rate: it is written last, and each case fails at it or
    // before it, so the test expects -1 throughout.
    const char* what;
    Texts texts;
    int videoBitrate;
    int audioBitrate;
    const char* frameSize;
    bool disableVideo;
};

TEST(deriveProfileOptions, ConversionErrorKeepsWhatWasWrittenBeforeIt) {
    // The cases show the order of writing: frame size and DisableVideo, then video bitrate, audio
    // bitrate and sampling rate. With "Auto Kbps" the size is already there, but all three numbers
    // stay -1. An empty text is an error for audio bitrate and sampling rate, though not for video
    // bitrate. 3000000 Kbps would be 3000000000, above the 32-bit limit of 2147483647.
    const FailCase cases[] = {
        {"empty audio bitrate",
         {"512 Kbps", "", "44100 Hz", "640 x 480", "mpeg4"},
         512000,
         -1,
         "640x480",
         false},
        {"empty audio bitrate, audio only", {"", "", "44100 Hz", "", ""}, 0, -1, "", true},
        {"empty sampling rate",
         {"512 Kbps", "128 Kbps", "", "640 x 480", "mpeg4"},
         512000,
         128000,
         "640x480",
         false},
        {"sampling rate without a blank",
         {"512 Kbps", "128 Kbps", "44100Hz", "640x480", "mpeg4"},
         512000,
         128000,
         "640x480",
         false},
        {"word before the unit",
         {"Auto Kbps", "128 Kbps", "44100 Hz", "320 x 240", "mpeg4"},
         -1,
         -1,
         "320x240",
         false},
        {"trailing garbage",
         {"512 Kbps", "12x bps", "44100 Hz", "320 x 240", "mpeg4"},
         512000,
         -1,
         "320x240",
         false},
        {"decimal point",
         {"512 Kbps", "128 Kbps", "44.1 kHz", "320 x 240", "mpeg4"},
         512000,
         128000,
         "320x240",
         false},
        {"beyond 32 bits",
         {"3000000 Kbps", "128 Kbps", "44100 Hz", "320 x 240", "mpeg4"},
         -1,
         -1,
         "320x240",
         false},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 form;
        showTexts(form, c.texts);
        engine::TOutputOptions options;
        // The overflow must arrive as this type too, although the standard conversions report it
        // as std::out_of_range. Callers then need to catch just one type.
        EXPECT_THROW(deriveProfileOptions(form, options), std::invalid_argument);
        EXPECT_EQ(options.FrameSize, c.frameSize);
        EXPECT_EQ(options.DisableVideo, c.disableVideo);
        EXPECT_EQ(options.VideoBitrate, c.videoBitrate);
        EXPECT_EQ(options.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(options.AudioSampleRate, -1);
    }
}

// Through the catalogue: the selected profile's panel, as left by its defaults.
TEST(DeriveOutputOptions, ReadsTheSelectedProfilesPanel) {
    struct Case {
        // Index in the drop-down with the separators counted: 3GP is 20, so Samsung Galaxy, seven
        // entries further on, is 27.
        int entry;
        int videoBitrate;
        int audioBitrate;
        int sampleRate;
        const char* frameSize;
        bool disableVideo;
    };
    const Case cases[] = {
        {0, 6000000, 128000, 48000, "", false},          // AVI: original size
        {1, 6000000, 448000, 48000, "720x576", false},   // DVD
        {15, 0, 192000, 48000, "", true},                // MP3
        {20, 512000, 7400, 8000, "176x144", false},      // 3GP
        {27, 2500000, 128000, 44100, "640x480", false},  // Samsung Galaxy
        {29, 256000, 4750, 8000, "176x144", false},      // BlackBerry 3GP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TForm1 form;
        FillComboOutputFormat(form);
        // The handlers must be connected before the selection, because it is the change handler
        // that fills the panel read by the derivation.
        connectProfileHandlers(form);
        form.ComboOutputFormat.userSelect(c.entry);
        // Reset just before deriving, so that the empty frame size expected for AVI comes from the
        // reset and not from an earlier value.
        form.OutputOptions = engine::TOutputOptions{};
        DeriveOutputOptions(form);
        EXPECT_EQ(form.OutputOptions.VideoBitrate, c.videoBitrate);
        EXPECT_EQ(form.OutputOptions.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(form.OutputOptions.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(form.OutputOptions.FrameSize, c.frameSize);
        EXPECT_EQ(form.OutputOptions.DisableVideo, c.disableVideo);
    }
}

TEST(DeriveOutputOptions, NoProfileSelectedDerivesNothing) {
    TForm1 form;
    FillComboOutputFormat(form);
    connectProfileHandlers(form);
    // Fills the panel with the AVI texts, which would derive 6000000 and 48000. Clearing the
    // selection from code runs no handler and leaves those texts in place, so the -1 values below
    // come from the missing selection, not from empty combos.
    form.ComboOutputFormat.userSelect(0);
    form.ComboOutputFormat.setItemIndex(-1);
    form.OutputOptions = engine::TOutputOptions{};
    DeriveOutputOptions(form);
    EXPECT_EQ(form.OutputOptions.VideoBitrate, -1);
    EXPECT_EQ(form.OutputOptions.AudioSampleRate, -1);
}

}  // namespace
}  // namespace tavero::profiles
