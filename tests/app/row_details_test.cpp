// The hint of a source-list row: its source, the file its task wrote and why it failed, one line
// each, through the application's wiring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TestPlatform;

TEST(RowHint, NamesTheSourceTheOutputAndTheReasonThatApply) {
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    ASSERT_TRUE(app.Initialize());
    window::TListView& list = app.form1().ListView1;

    using window::RowStatus;
    struct Case {
        RowStatus status;
        std::string outputFile;
        std::string reason;
        std::string hint;
        std::string note = {};
    };
    const std::string source = "Source: /home/me/a.avi";
    const std::vector<Case> cases = {
        {RowStatus::None, "", "", source},
        {RowStatus::Running, "", "", source},
        {RowStatus::Done, "/home/me/out/a.mp4", "", source + "\nOutput: /home/me/out/a.mp4"},
        {RowStatus::Fail, "", "No space left on the device holding /home/me/out",
         source + "\nFail: No space left on the device holding /home/me/out"},
        {RowStatus::Error, "", "This file cannot be read: /home/me/a.avi",
         source + "\nError: This file cannot be read: /home/me/a.avi"},
        {RowStatus::Abort, "/home/me/out/a.mp4", "Stopped by the user",
         source + "\nOutput: /home/me/out/a.mp4\nAbort: Stopped by the user"},
        // A reason under a status that does not name it still shows, under a neutral label.
        {RowStatus::None, "", "Something went wrong", source + "\nReason: Something went wrong"},
        // What was changed to fit the encoder.
        {RowStatus::Done, "/home/me/out/a.mp3", "",
         source + "\nOutput: /home/me/out/a.mp3\nNote: The MP3 encoder cannot use 54000 Hz: "
                  "48000 Hz is used",
         "The MP3 encoder cannot use 54000 Hz: 48000 Hz is used"},
    };
    for (const Case& c : cases) {
        list.clear();
        window::TListItem item{"/home/me/a.avi", true, {"", "", "", "MP4", "", ""}};
        item.outputFile = c.outputFile;
        item.reason = c.reason;
        item.note = c.note;
        list.add(item);
        list.setStatus(0, c.status, "45%");
        EXPECT_EQ(list.infoTip(0), c.hint) << c.status.value();
    }
    // No row, no hint.
    EXPECT_EQ(list.infoTip(1), "");
    EXPECT_EQ(list.infoTip(-1), "");
}

}  // namespace
}  // namespace tavero
