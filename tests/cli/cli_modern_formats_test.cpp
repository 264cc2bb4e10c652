// --modern-formats: the modern output formats on the command line, as the window's option offers
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "media.h"

namespace tavero::testing {
namespace {

const std::vector<std::string> kModernEntries{
    "              -----------------------------------------",
    "MP4 - H.265/HEVC Video (*.mp4)",
    "MKV - H.265/HEVC Video (*.mkv)",
    "WebM - VP9 Video (*.webm)",
    "WebM - AV1 Video (*.webm)",
    "Opus Audio (*.opus)",
    "FLAC - Free Lossless Audio (*.flac)"};

TEST(CliModernFormats, ListFormatsAddsThemAfterTheSpecifiedEntries) {
    const CliResult specified = runTaveroCli({"--list-formats"});
    ASSERT_EQ(specified.status, 0) << specified.err;
    ASSERT_EQ(specified.outLines().size(), 32u);

    const CliResult modern = runTaveroCli({"--list-formats", "--modern-formats"});
    ASSERT_EQ(modern.status, 0) << modern.err;
    std::vector<std::string> expected = specified.outLines();
    expected.insert(expected.end(), kModernEntries.begin(), kModernEntries.end());
    EXPECT_EQ(modern.outLines(), expected);
}

TEST(CliModernFormats, AModernFormatIsChosenOnlyWithTheOption) {
    const CliResult without = runTaveroCli({"-f", "WebM - VP9 Video (*.webm)", "--show-panel"});
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("not an output-format entry"), std::string::npos) << without.err;

    const CliResult beyond = runTaveroCli({"-f", "39", "--modern-formats", "--show-panel"});
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.err.find("outside the drop-down (0..38)"), std::string::npos) << beyond.err;
    const CliResult separator = runTaveroCli({"-f", "32", "--modern-formats", "--show-panel"});
    EXPECT_EQ(separator.status, 2);
    EXPECT_NE(separator.err.find("separator"), std::string::npos) << separator.err;

    const CliResult panel = runTaveroCli({"--modern-formats", "-f", "webm - vp9 video (*.webm)",
                                          "--video-size", "3840 x 2160", "--show-panel"});
    ASSERT_EQ(panel.status, 0) << panel.err;
    EXPECT_NE(panel.out.find("\"ComboVideoCodec\": {\"items\": [\"vp9\"], \"index\": 0"),
              std::string::npos)
        << panel.out;
    EXPECT_NE(panel.out.find("\"text\": \"3840 x 2160\"}"), std::string::npos) << panel.out;
}

TEST(CliModernFormats, ConvertsToAModernFormat) {
    TempDir in;
    TempDir out;
    const std::string clip = makeAudioClip(in.path().string(), "tone.wav");
    const CliResult result =
        runTaveroCli({"-q", "--modern-formats", "-f", "FLAC - Free Lossless Audio (*.flac)", "-o",
                      out.path().string(), clip});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string output = (out.path() / "tone.flac").string();
    EXPECT_EQ(result.out, "Done\t" + clip + "\t" + output + "\n");
    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format.at("format_name"), "flac");
}

}  // namespace
}  // namespace tavero::testing
