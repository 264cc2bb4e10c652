// A main window started as the application starts it, on the test platform with the scripted
// engine, and set to convert to MP4 into a temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "convert/queue.h"
#include "fake_engine.h"
#include "media.h"
#include "profiles/catalogue.h"
#include "test_platform.h"
#include "window/forms.h"

namespace tavero::testing {

struct ConvertBench {
    TestPlatform tp;
    FakeEncoder encoder{tp.loop};
    FakeDecoder decoder;
    TempDir out;
    app::Application app{tp.platform, encoder, decoder,
                         app::Application::Options{.useSettings = false}};
    window::TForm1& form = startUp();
    window::TForm4& form4 = app.form4();
    int browseClicks = 0;

    ConvertBench() {
        // What start-up asked of the engine is not the queue's doing.
        encoder.calls.clear();
        decoder.calls.clear();
        form.ButtonBrowseForFolder.OnClick = [this] { ++browseClicks; };
        selectProfile("MP4 - MPEG4 Video (*.mp4)", "MP4");
        set(form.ComboVideoCodec, "mpeg4");
        set(form.ComboVideoSize, "320 x 240 (VGA)");
        set(form.ComboVideoBitrate, "512 Kbps");
        set(form.ComboVideoFramerate, "25.0 fps");
        set(form.ComboAudioCodec, "mp3");
        set(form.ComboAudioBitrate, "128 Kbps");
        set(form.ComboSamplingRate, "44100 Hz");
        form.EditOutputFolder.setText(out.path().string());
    }

    window::TForm1& startUp() {
        EXPECT_TRUE(app.Initialize());
        return app.form1();
    }

    // A one-entry list selecting `text`; an empty text empties the combo.
    static void set(window::TComboBox& combo, const std::string& text) {
        if (text.empty()) {
            combo.clear();
            return;
        }
        combo.setItems({text});
        combo.setItemIndex(0);
    }

    // Selects a profile in the drop-down by text (from code, no panel) and its output tag.
    void selectProfile(const std::string& text, const std::string& tag) {
        const auto& items = form.ComboOutputFormat.items();
        for (int i = 0; i < form.ComboOutputFormat.count(); ++i) {
            if (items[static_cast<std::size_t>(i)] == text) {
                form.ComboOutputFormat.setItemIndex(i);
            }
        }
        form.CurrentOutputFormat = tag;
        for (int row = 0; row < form.ListView1.count(); ++row) {
            form.ListView1.setSubItem(row, window::kOutput, tag);
        }
    }

    // A row for `source`, which the fake decoder probes as a 320x240 video.
    int addRow(const std::string& source, bool checked = true) {
        window::TListItem item;
        item.caption = source;
        item.checked = checked;
        item.subItems[window::kOutput] = form.CurrentOutputFormat;
        FakeDecoder::Media media;
        media.videoStreams = {true, false};
        media.video.Width = 320;
        media.video.Height = 240;
        media.duration = 1000000;
        decoder.files.emplace(source, media);
        return form.ListView1.add(item);
    }

    std::string status(int row) const { return form.ListView1.item(row).subItems[window::kStatus]; }
    std::string frames(int row) const { return form.ListView1.item(row).subItems[window::kFrames]; }

    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : encoder.calls) {
            n += c.rfind(call, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};
// A bench whose queue may make further fake encoders, converting `jobs` rows at once, with `rows`
// one-second rows "/in/0.avi", "/in/1.avi" ...
struct SlotsBench : ConvertBench {
    SlotsBench(int jobs, int rows) {
        form.createEncoder = [this]() -> std::unique_ptr<engine::TFFEncoder> {
            auto made = std::make_unique<FakeEncoder>(tp.loop);
            extra.push_back(made.get());
            return made;
        };
        form4.SpinEditSimultaneous.setValue(jobs);
        for (int i = 0; i < rows; ++i) {
            const int row = addRow("/in/" + std::to_string(i) + ".avi");
            form.ListView1.setSubItem(row, window::kDuration, "00:00:01");
        }
    }
    // The encoder of slot `i`: FFVCL first, then the ones the queue made.
    FakeEncoder& slot(int i) {
        return i == 0 ? encoder : *extra.at(static_cast<std::size_t>(i - 1));
    }
    std::vector<FakeEncoder*> extra;
};

}  // namespace tavero::testing
