// Rows of real files, made at test time and probed by the FFmpeg decoder.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "sources/source_list.h"
#include "test_platform.h"

namespace tavero::sources {
namespace {

using Cells = std::array<std::string, window::kSubItemCount>;

// One click on Add Files takes five real files through the form's handlers and the FFmpeg decoder,
// in the order video, broken file, audio, fractional frame rate, turned picture.
TEST(SourceListRealFiles, VideoAudioOnlyAndBrokenFilesGiveTheirRows) {
    // Null means that this build has no FFmpeg decoder, so the test is skipped, not failed. The
    // form only borrows the pointer, so the owner is declared before it and destroyed after it.
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    if (!decoder) {
        GTEST_SKIP() << "the FFmpeg decoder is not available in this build";
    }
    testing::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string video = testing::makeClip(folder, "clip.mp4");
    const std::string audio = testing::makeAudioClip(folder, "song.mp3");
    const std::string ntsc =
        testing::makeMedia(dir.file("ntsc.mkv"),
                           "-f lavfi -i testsrc2=size=176x144:rate=30000/1001:duration=2 "
                           "-c:v mpeg4");
    // A phone's video, stored on its side: the list shows the size as the video is shown.
    const std::string phone =
        testing::makeMedia(dir.file("phone.mp4"), "-i " + testing::shellQuote(video) +
                                                      " -c copy -metadata:s:v:0 rotate=90");
    const std::string broken = dir.file("broken.avi");
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the file is probed.
    std::ofstream(broken) << "this is not a video file at all";

    testing::TestPlatform test;
    // The comma shows only in a rate with a fraction: 30000/1001 becomes 29,97002997003 and 25
    // stays plain.
    test.system.separator = ',';
    window::TForm1 form;
    form.platform = &test.platform;
    form.FFDecoder = decoder.get();
    form.ComboOutputFormat.setItems({"MPEG-1 Movie (*.mpg)"});
    form.ComboOutputFormat.setItemIndex(0);
    connectSourceHandlers(form);

    test.dialogs.openAnswers.push_back(std::vector<std::string>{video, broken, audio, ntsc, phone});
    form.ButtonAddFile.userClick();

    ASSERT_EQ(form.ListView1.count(), 5);
    EXPECT_EQ(form.ListView1.item(0).caption, video);
    EXPECT_EQ(form.ListView1.item(0).subItems, (Cells{"320x240", "25", "00:00:01", "MPG", "", ""}));
    // The broken file stands second, so the full rows after it also prove that the run went on.
    EXPECT_EQ(form.ListView1.item(1).subItems, (Cells{"", "", "", "", "Error", ""}));
    EXPECT_EQ(form.ListView1.item(2).subItems, (Cells{"", "", "00:00:01", "MPG", "", ""}));
    EXPECT_EQ(form.ListView1.item(3).subItems,
              (Cells{"176x144", "29,97002997003", "00:00:02", "MPG", "", ""}));
    // The stored 320x240 picture is marked as turned by 90 degrees, so width and height change
    // places.
    EXPECT_EQ(form.ListView1.item(4).subItems, (Cells{"240x320", "25", "00:00:01", "MPG", "", ""}));
    for (const window::TListItem& row : form.ListView1.items()) {
        EXPECT_TRUE(row.checked);
    }
    EXPECT_FALSE(form.AddFileInProgress);
}

}  // namespace
}  // namespace tavero::sources
