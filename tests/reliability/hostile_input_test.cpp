// Hostile and awkward source files, all in one add run and one conversion run of the whole
// program with the FFmpeg engine: what each row shows, that the run goes on past every bad row,
// and that nothing but the output folder is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "media.h"
#include "ordinary_user.h"
#include "reliability_support.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

void patch32(std::string& bytes, std::size_t at, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        bytes.at(at + i) = static_cast<char>((value >> shift) & 0xff);
    }
}

std::size_t find(const std::string& bytes, const char* tag, std::size_t from = 0) {
    const std::size_t at = bytes.find(tag, from);
    if (at == std::string::npos) {
        throw std::runtime_error(std::string("no ") + tag + " in the fixture");
    }
    return at;
}

// An AVI of raw pictures whose headers claim 65536 x 65536.
std::string makeHugeAvi(const std::string& work, const std::string& path) {
    std::string bytes = readFile(makeMedia(
        work + "/raw.avi",
        "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -f lavfi -i sine=duration=0.4 "
        "-c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le"));
    const std::size_t avih = find(bytes, "avih") + 8;  // dwWidth, dwHeight at 32
    patch32(bytes, avih + 32, 65536, false);
    patch32(bytes, avih + 36, 65536, false);
    const std::size_t strf = find(bytes, "strf", avih) + 8;  // biWidth, biHeight at 4
    patch32(bytes, strf + 4, 65536, false);
    patch32(bytes, strf + 8, 65536, false);
    writeFile(path, bytes);
    return path;
}

// An MP4 whose samples all last no time at all, so that no frame rate can be worked out.
std::string makeZeroRateMp4(const std::string& work, const std::string& path) {
    std::string bytes = readFile(makeMedia(
        work + "/three.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -c:v mjpeg"));
    const std::size_t stts = find(bytes, "stts");
    const uint32_t entries = static_cast<uint8_t>(bytes.at(stts + 11));
    for (uint32_t i = 0; i < entries; ++i) {
        patch32(bytes, stts + 12 + 8 * i + 4, 0, true);  // sample delta
    }
    const std::size_t mdhd = find(bytes, "mdhd");
    patch32(bytes, mdhd + 20, 0, true);  // version 0: duration after the time scale
    writeFile(path, bytes);
    return path;
}

// A second of 64x48 video whose pictures leap 40 days ahead from the tenth on, as a damaged
// timestamp would have them.
std::string makeLeapingMkv(const std::string& path) {
    return makeMedia(
        path,
        "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i sine=duration=1 "
        "-c:v mpeg4 -bf 0 -c:a mp2 "
        "-bsf:v 'setts=ts=if(gte(N\\,10)\\,PTS+3456000000\\,PTS)'");
}

// The first `fraction` of a file.
std::string truncated(const std::string& from, const std::string& path, double fraction) {
    const std::string bytes = readFile(from);
    writeFile(path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
    return path;
}

std::string linkTo(const std::string& target, const std::string& path) {
    fs::create_symlink(target, path);
    return path;
}

struct Source {
    std::string label;
    std::string path;
    std::string afterAdd;   // the Status cell once the add run has probed it
    std::string afterRun;   // the Status cell once the conversion run is over
    std::string videoSize;  // the Video Size cell after the add run
    std::function<void()> betweenAddAndConvert;
};

TEST(HostileInputs, EveryRowEndsAsItShouldAndOnlyTheOutputFolderChanges) {
    TempDir work;  // fixtures are made here; only the table's sources go into `in`
    TempDir in;
    TempDir out;
    const std::string w = work.path().string();
    const std::string clip = makeClip(w, "clip.avi");
    const std::string slowStartMp4 = makeClip(w, "whole.mp4");
    const std::string fastStartMp4 =
        makeMedia(w + "/fast.mp4",
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                  "-ac 2 -pix_fmt yuv420p -shortest -movflags +faststart");
    ASSERT_GT(find(readFile(slowStartMp4), "moov"), find(readFile(slowStartMp4), "mdat"));
    ASSERT_LT(find(readFile(fastStartMp4), "moov"), find(readFile(fastStartMp4), "mdat"));

    auto copyOfClip = [&](const std::string& name) {
        const fs::path path = in.path() / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(clip, path);
        return path.string();
    };
    // Folders of 200 characters, four deep, and a name of 240 characters: a path of over a
    // thousand characters whose every part is still legal.
    fs::path longPath = in.path();
    for (char c : {'a', 'b', 'c', 'd'}) {
        longPath /= std::string(200, c);
    }
    longPath /= std::string(236, 'n') + ".avi";

    const std::string gone = copyOfClip("deleted before converting.avi");
    const std::string locked = copyOfClip("unreadable.avi");
    const std::string folder = in.file("folder.avi");
    fs::create_directory(folder);
    writeFile(in.file("empty.avi"), "");
    writeFile(in.file("noise.mp4"), noise(64 * 1024, 7));
    writeFile(in.file("huge.y4m"),
              "YUV4MPEG2 W65536 H65536 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(4096, '\0'));

    const std::vector<Source> sources = {
        {"zero-length file", in.file("empty.avi"), "Error", "Fail", "", {}},
        {"good clip", copyOfClip("my holiday clip.avi"), "", "Done", "320x240", {}},
        {"random bytes", in.file("noise.mp4"), "Error", "Fail", "", {}},
        {"MP4 cut short, index at the end lost",
         truncated(slowStartMp4, in.file("cut-slow.mp4"), 0.5),
         "Error",
         "Fail",
         "",
         {}},
        {"MP4 cut short, index at the front kept",
         truncated(fastStartMp4, in.file("cut-fast.mp4"), 0.6),
         "",
         "Done",
         "320x240",
         {}},
        {"AVI claiming 65536 x 65536",
         makeHugeAvi(w, in.file("huge.avi")),
         "",
         "Done",
         "65536x65536",
         {}},
        {"Y4M claiming 65536 x 65536", in.file("huge.y4m"), "Error", "Fail", "", {}},
        {"deleted before converting", gone, "", "Fail", "320x240", [&] { fs::remove(gone); }},
        {"made unreadable before converting", locked, "", "Fail", "320x240",
         [&] { fs::permissions(locked, fs::perms::none); }},
        {"a folder", folder, "Error", "Fail", "", {}},
        {"quotes", copyOfClip("it's \"quoted\".avi"), "", "Done", "320x240", {}},
        {"leading dashes", copyOfClip("-rf --help.avi"), "", "Done", "320x240", {}},
        {"letters beyond ASCII", copyOfClip("Čaj – 日本語 ñ.avi"), "", "Done", "320x240", {}},
        {"a very long path",
         copyOfClip(fs::relative(longPath, in.path()).string()),
         "",
         "Done",
         "320x240",
         {}},
        {"audio only", makeAudioClip(in.path().string(), "tone.mp3"), "", "Done", "", {}},
        {"zero frame rate", makeZeroRateMp4(w, in.file("zero-rate.mp4")), "", "Done", "64x48", {}},
        {"pictures 40 days on", makeLeapingMkv(in.file("leap.mkv")), "", "Done", "64x48", {}},
        // Nothing ever writes to it: opened, it would hold up the add run for good.
        {"a named pipe", makeFifo(in.file("fifo.avi")), "Error", "Fail", "", {}},
        // Links are followed to what they name.
        {"a link to a clip", linkTo(clip, in.file("link.avi")), "", "Done", "320x240", {}},
        {"sound stamped out of order",
         makeDamagedSoundClip(in.path().string(), "jumbled.flv"),
         "",
         "Done",
         "320x240",
         {}},
        // Damage that the media libraries answer with codes of their own.
        {"Matroska of a newer kind",
         makeDamagedSource(Damage::NewerMatroska, in.file("new.mkv")),
         "Error",
         "Fail",
         "",
         {}},
        {"Ogg cut in its first page",
         makeDamagedSource(Damage::OggCutShort, in.file("cut.ogg")),
         "Error",
         "Fail",
         "",
         {}},
        {"Matroska cut in its headers",
         makeDamagedSource(Damage::MatroskaCutShort, in.file("cut.mkv")),
         "Error",
         "Fail",
         "",
         {}},
        {"WMV with a stream of no known type",
         makeDamagedSource(Damage::AsfUnknownStream, in.file("odd.wmv")),
         "Error",
         "Fail",
         "",
         {}},
        {"Theora headers miscounted",
         makeDamagedSource(Damage::TheoraHeaderCount, in.file("theora.mkv")),
         "",
         "Fail",
         "64x48",
         {}},
        {"Vorbis set-up header damaged",
         makeDamagedSource(Damage::VorbisSetupHeader, in.file("vorbis.mkv")),
         "",
         "Fail",
         "64x48",
         {}},
    };

    fs::permissions(out.path(), fs::perms::all);  // the ordinary user writes here
    RealProgram program(out.path().string());
    ASSERT_EQ(program.form().CurrentOutputFormat, "AVI");

    std::vector<std::string> paths;
    for (const Source& s : sources) {
        paths.push_back(s.path);
    }
    program.add(paths);
    ASSERT_EQ(program.form().ListView1.count(), static_cast<int>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const int row = static_cast<int>(i);
        SCOPED_TRACE(sources[i].label);
        EXPECT_EQ(program.form().ListView1.item(row).caption, sources[i].path);
        EXPECT_TRUE(program.form().ListView1.item(row).checked);
        EXPECT_EQ(program.status(row), sources[i].afterAdd);
        EXPECT_EQ(program.cell(row, window::kVideoSize), sources[i].videoSize);
    }
    EXPECT_EQ(program.cell(15, window::kFramerate), "0");

    for (const Source& s : sources) {
        if (s.betweenAddAndConvert) {
            s.betweenAddAndConvert();
        }
    }
    TempDir readOnly;
    fs::permissions(readOnly.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    OrdinaryUser asUser;
    const FolderPicture before = pictureOf(in.path());
    ASSERT_TRUE(program.convert());
    EXPECT_EQ(program.tp.dialogs.messages.back().text, "All Conversions Completed");
    // Why some rows failed, as the row keeps it; every row that failed has a reason.
    const std::map<std::string, std::string> reasons = {
        {"random bytes",
         "This file holds no picture or sound that can be read: " + in.file("noise.mp4")},
        {"deleted before converting", "The file " + gone + " does not exist"},
        {"made unreadable before converting", "Cannot read " + locked + ": permission denied"},
        {"a folder", "Cannot read " + folder + ": it is a folder, not a file"},
        {"a named pipe", "Cannot read " + in.file("fifo.avi") + ": it is a named pipe, not a file"},
        // In plain words: FFmpeg's own ("not yet implemented in FFmpeg, patches welcome", "end of
        // file", "input/output error", "operation not permitted") go to the log only, and a
        // decoder's -1 is no failure of the output folder.
        {"Matroska of a newer kind",
         "Cannot read " + in.file("new.mkv") +
             ": it uses a feature that the installed media libraries cannot read yet"},
        {"Ogg cut in its first page",
         "Cannot read " + in.file("cut.ogg") + ": it ends too early (it is cut short or damaged)"},
        {"Matroska cut in its headers",
         "Cannot read " + in.file("cut.mkv") +
             ": it is damaged, or the device holding it failed to read it"},
        {"WMV with a stream of no known type",
         "Cannot read " + in.file("odd.wmv") + ": it is damaged"},
        {"Theora headers miscounted",
         "The source's pictures (THEORA) cannot be decoded: it is damaged"},
        {"Vorbis set-up header damaged",
         "The source's sound (VORBIS) cannot be decoded: it is damaged"},
    };
    std::set<std::string> expectedOutputs;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].label);
        EXPECT_EQ(program.status(static_cast<int>(i)), sources[i].afterRun);
        const std::string& reason = program.form().ListView1.item(static_cast<int>(i)).reason;
        EXPECT_EQ(reason.empty(), sources[i].afterRun == "Done") << reason;
        if (const auto known = reasons.find(sources[i].label); known != reasons.end()) {
            EXPECT_EQ(reason, known->second);
        }
        if (sources[i].afterRun == "Done") {
            expectedOutputs.insert(fs::path(sources[i].path).stem().string() + ".avi");
        }
    }
    EXPECT_EQ(pictureOf(in.path()), before);

    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        outputs.insert(entry.path().filename().string());
    }
    EXPECT_EQ(outputs, expectedOutputs);  // and no partial file of a failed row
    // Pictures of that size cannot be decoded; the sound can, and is all the output holds.
    const Probe huge = probe(out.file("huge.avi"));
    EXPECT_EQ(huge.firstOfType("video"), nullptr);
    EXPECT_NE(huge.firstOfType("audio"), nullptr);
    // The leap is taken for damage: the pictures go on where they were expected, and the output
    // lasts the second the source holds rather than 40 days.
    const Probe leap = probe(out.file("leap.avi"));
    ASSERT_NE(leap.firstOfType("video"), nullptr);
    EXPECT_LT(leap.duration(), 5.0);
    EXPECT_GT(std::stoi(leap.firstOfType("video")->get("nb_frames")), 20);
    // Sound whose timestamps jump ahead and back is re-timed by its sample count and the row
    // says so: the output lasts the 2 s the source holds, its sound without a break.
    const auto jumbled = std::find_if(sources.begin(), sources.end(), [](const Source& s) {
        return s.label == std::string("sound stamped out of order");
    });
    ASSERT_NE(jumbled, sources.end());
    EXPECT_EQ(program.form().ListView1.item(static_cast<int>(jumbled - sources.begin())).note,
              "The source's sound timing is damaged: it was re-timed");
    EXPECT_NEAR(playingSpan(out.file("jumbled.avi")), 2.0, 0.12);
    EXPECT_EQ(soundBreak(out.file("jumbled.avi"), 0.1), "");
    for (const std::string& name : expectedOutputs) {
        SCOPED_TRACE(name);
        const Probe p = probe((out.path() / name).string());
        ASSERT_TRUE(p.ok);
        EXPECT_GT(p.duration(), 0.0);
    }

    // An output folder the user may read but not write into: the row says so.
    RealProgram second(readOnly.path().string());
    second.add({sources[1].path});
    ASSERT_TRUE(second.convert());
    EXPECT_EQ(second.status(0), "Fail");
    EXPECT_EQ(second.form().ListView1.item(0).reason,
              "Cannot write into " + readOnly.path().string() + ": permission denied");
}

}  // namespace
}  // namespace tavero::testing
