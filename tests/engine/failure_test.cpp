// Bad sources and options: the encoder refuses them cleanly (AddTask negative, SetOutputFile
// false, or a terminate event with Exception) and never leaves a broken file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;
using engine::TOutputOptions;

std::string writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string headOf(const std::string& source, size_t bytes, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    data.resize(static_cast<size_t>(in.gcount()));
    return writeFile(path, data);
}

std::string randomBytes(size_t count) {
    std::mt19937 random(42);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

class Failures : public ::testing::Test {
  protected:
    void SetUp() override {
        encoder = engine::ffmpeg::createEncoder(loop);
        recordEvents(*encoder, events);
    }
    int add(const std::string& source) {
        engine::TInputOptions input;
        input.FileName = source;
        return encoder->AddTask(source, input);
    }

    TestEventLoop loop;
    std::unique_ptr<engine::TFFEncoder> encoder;
    RecordedEvents events;
    TempDir dir;
};

TEST_F(Failures, SourcesThatCannotBeOpenedGiveANegativeIndex) {
    const std::vector<std::string> sources = {
        dir.file("missing.avi"),
        writeFile(dir.file("empty.mp4"), ""),
        writeFile(dir.file("notes.mp4"), "These are not moving pictures.\n"),
        writeFile(dir.file("noise.avi"), randomBytes(40000)),
        // An MP4 cut before its index.
        headOf(clip(".mp4"), 3000, dir.file("cut.mp4")),
        // A picture size beyond what the engine converts.
        writeFile(dir.file("huge.y4m"),
                  "YUV4MPEG2 W16000 H16000 F25:1 Ip A1:1 C420jpeg\nFRAME\nabcdef"),
        // Not a file: a named pipe nobody writes to would be waited on for ever.
        makeFifo(dir.file("fifo.avi")),
    };
    for (const auto& source : sources) {
        EXPECT_LT(add(source), 0) << source;
    }
    // A failed add takes no index: the next good source still gets 0.
    EXPECT_EQ(add(clip(".avi")), 0);
}

TEST_F(Failures, TruncatedSourcesEndCleanly) {
    for (const std::string ext : {".avi", ".mkv", ".mpg"}) {
        SCOPED_TRACE(ext);
        const std::string source = headOf(clip(ext), 20000, dir.file("cut" + ext));
        const std::string output = dir.file("out-" + ext.substr(1) + ".avi");
        events = {};
        encoder->ClearTasks();
        const int index = add(source);
        if (index < 0) {
            continue;  // refused at once: clean too
        }
        ASSERT_TRUE(encoder->SetOutputFile(index, output, mpeg4Avi()));
        encoder->Start(1);
        ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
        if (events.terminates[0].Exception) {
            EXPECT_FALSE(fs::exists(output));
        } else {
            const Probe p = probe(output);
            EXPECT_TRUE(p.ok);
            EXPECT_LT(p.duration(), 1.0);  // only what the file still holds
        }
    }
}

struct RefusedOutput {
    const char* name;
    const char* file;
    void (*change)(TOutputOptions&);
};

TEST_F(Failures, OptionsThatCannotBeAppliedAreRefused) {
    const RefusedOutput cases[] = {
        {"unknown video encoder", "a.avi", [](TOutputOptions& o) { o.VideoCodec = "nosuchcodec"; }},
        {"unknown audio encoder", "a.avi", [](TOutputOptions& o) { o.AudioCodec = "nosuchcodec"; }},
        {"audio encoder as video", "a.avi", [](TOutputOptions& o) { o.VideoCodec = "libmp3lame"; }},
        {"MPEG-1 beyond its largest picture", "a.mpg",
         [](TOutputOptions& o) {
             o.VideoCodec = "mpeg1video";
             o.AudioCodec = "mp2";
             o.FrameSize = "5000x4000";
         }},
        {"malformed size", "a.avi", [](TOutputOptions& o) { o.FrameSize = "wide"; }},
        {"malformed rate", "a.avi", [](TOutputOptions& o) { o.FrameRate = "fast"; }},
        // Moved in as a std::string: copying in the one-character literal, GCC 12 at -O3 warns of
        // an overlapping copy inside the library's string code that cannot happen (-Wrestrict).
        {"zero rate", "a.avi", [](TOutputOptions& o) { o.FrameRate = std::string("0"); }},
        {"malformed aspect", "a.avi", [](TOutputOptions& o) { o.FrameAspectRatio = "tall"; }},
        {"AMR in stereo", "a.3gp",
         [](TOutputOptions& o) {
             o.AudioCodec = "libopencore_amrnb";
             o.AudioSampleRate = 8000;
         }},
        {"container without the codec", "a.mp4", [](TOutputOptions& o) { o.VideoCodec = "wmv2"; }},
        {"container without the audio codec", "a.flv",
         [](TOutputOptions& o) {
             o.VideoCodec = "flv";
             o.AudioCodec = "ac3";
         }},
        {"unknown container", "a.nosuchformat", [](TOutputOptions&) {}},
        {"unknown extra option", "a.avi",
         [](TOutputOptions& o) { o.ExtOptions = "nosuchoption=1\r\n"; }},
        {"malformed extra option", "a.avi",
         [](TOutputOptions& o) { o.ExtOptions = "garbage\r\n"; }},
        {"video filters", "a.avi", [](TOutputOptions& o) { o.VideoFilters = "hflip"; }},
        {"a time range", "a.avi", [](TOutputOptions& o) { o.TimeLength = 500000; }},
        {"nothing left to write", "a.avi",
         [](TOutputOptions& o) {
             o.DisableVideo = true;
             o.DisableAudio = true;
         }},
    };
    // The reasons a user most often meets, word for word; every refusal gives one.
    const std::map<std::string, std::string> reasons = {
        // Followed by the encoder's own words where it gave some ("only mono supported").
        {"AMR in stereo", "The AMR_NB encoder does not accept these settings: "},
    };
    const std::string source = clip(".avi");
    ASSERT_EQ(add(source), 0);
    ASSERT_TRUE(encoder->SetOutputFile(0, dir.file("unchanged.avi"), mpeg4Avi()));
    EXPECT_EQ(encoder->lastErrorMessage(), "");
    EXPECT_FALSE(fs::exists(dir.file("unchanged.avi")));  // checked in memory, nothing written
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        encoder->ClearTasks();
        ASSERT_EQ(add(source), 0);
        TOutputOptions options = mpeg4Avi();
        c.change(options);
        EXPECT_FALSE(encoder->SetOutputFile(0, dir.file(c.file), options));
        EXPECT_FALSE(fs::exists(dir.file(c.file)));
        EXPECT_FALSE(encoder->lastErrorMessage().empty());
        if (const auto known = reasons.find(c.name); known != reasons.end()) {
            EXPECT_EQ(encoder->lastErrorMessage().substr(0, known->second.size()), known->second);
        }
    }
}

// A value the encoder cannot take, but one near it can: the nearest is used, the picture keeps
// its shape, and the engine says what it changed.
TEST_F(Failures, ValuesTheEncoderLacksTakeTheNearestAndSaySo) {
    const struct {
        const char* name;
        const char* file;
        void (*change)(TOutputOptions&);
        const char* note;
        const char* streamType;
        std::map<std::string, std::string> fields;
    } cases[] = {
        {"a sample rate the MP3 encoder lacks",
         "a.avi",
         [](TOutputOptions& o) { o.AudioSampleRate = 54000; },
         "The MP3 encoder cannot use 54000 Hz: 48000 Hz is used",
         "audio",
         {{"sample_rate", "48000"}}},
        {"H.263 at a size it lacks",
         "a.3gp",
         [](TOutputOptions& o) {
             o.VideoCodec = "h263";
             o.AudioCodec = "libopencore_amrnb";
             o.AudioSampleRate = 8000;
             o.AudioChannels = 1;
         },
         "H.263 cannot make 320x240 pictures: 352x288 is used",
         "video",
         {{"width", "352"}, {"height", "288"}, {"display_aspect_ratio", "4:3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedEvents seen;
        recordEvents(*encoder, seen);
        encoder->ClearTasks();
        ASSERT_EQ(add(clip(".avi")), 0);
        TOutputOptions options = mpeg4Avi();
        c.change(options);
        ASSERT_TRUE(encoder->SetOutputFile(0, dir.file(c.file), options))
            << encoder->lastErrorMessage();
        EXPECT_EQ(encoder->lastNotes(), std::vector<std::string>{c.note});
        encoder->Start(1);
        ASSERT_TRUE(loop.runUntil([&] { return seen.allDone(); }));
        ASSERT_FALSE(seen.terminates[0].Exception) << seen.terminates[0].ExceptionMsg;
        const Probe p = probe(dir.file(c.file));
        const ProbedStream* stream = p.firstOfType(c.streamType);
        ASSERT_NE(stream, nullptr);
        for (const auto& [field, value] : c.fields) {
            EXPECT_EQ(stream->get(field), value) << field;
        }
    }
}

// x265 says why it refuses settings only on standard error. The row's reason is x265's own words,
// also when rows open it side by side; they go to the log (lastErrorDetails), not to the terminal.
TEST_F(Failures, X265sOwnReasonIsTheRowsAndGoesToTheLogNotTheTerminal) {
    const std::string prefix = "The HEVC encoder does not accept these settings: ";
    const struct {
        const char* extra;
        std::string reason;
        std::string printed;  // x265's line, as the log keeps it
    } cases[] = {
        {"refs=20\r\n", prefix + "maxNumReferences must be 16 or smaller",
         "x265 [error]: maxNumReferences must be 16 or smaller."},
        {"bf=20\r\n",
         prefix + "lookahead depth must be greater than the max consecutive bframe count; max "
                  "consecutive bframe count must be 16 or smaller",
         "x265 [error]: max consecutive bframe count must be 16 or smaller"},
    };
    StandardErrorFile terminal(dir.file("stderr"));
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> rows;
        for (const auto& c : cases) {
            rows.emplace_back([&c, this] {
                TestEventLoop rowLoop;
                auto row = engine::ffmpeg::createEncoder(rowLoop);
                engine::TInputOptions input;
                input.FileName = clip(".avi");
                ASSERT_EQ(row->AddTask(input.FileName, input), 0);
                TOutputOptions options = mpeg4Avi();
                options.VideoCodec = "libx265";
                options.AudioCodec = "aac";
                options.ExtOptions = c.extra;
                EXPECT_FALSE(
                    row->SetOutputFile(0, dir.file(std::string(c.extra, 2) + ".mkv"), options));
                EXPECT_EQ(row->lastErrorMessage(), c.reason);
                const std::vector<std::string> details = row->lastErrorDetails();
                EXPECT_NE(std::find(details.begin(), details.end(), c.printed), details.end());
            });
        }
        for (std::thread& row : rows) {
            row.join();
        }
    }
    EXPECT_EQ(terminal.text().find("x265"), std::string::npos) << terminal.text();
}

TEST_F(Failures, SetOutputFileChecksTheTaskAndNeverTargetsTheSource) {
    // The source must not be overwritten, even when asked to.
    const std::string source = dir.file("own.avi");
    fs::copy_file(clip(".avi"), source);
    const auto size = fs::file_size(source);
    ASSERT_EQ(add(source), 0);
    EXPECT_FALSE(encoder->SetOutputFile(0, source, mpeg4Avi()));
    EXPECT_FALSE(encoder->SetOutputFile(1, dir.file("b.avi"), mpeg4Avi()));
    EXPECT_FALSE(encoder->SetOutputFile(-1, dir.file("b.avi"), mpeg4Avi()));
    EXPECT_FALSE(encoder->SetOutputFile(0, "", mpeg4Avi()));
    encoder->RemoveTask(0);
    EXPECT_FALSE(encoder->SetOutputFile(0, dir.file("b.avi"), mpeg4Avi()));
    EXPECT_EQ(fs::file_size(source), size);

    // A removed task is not run; a task added afterwards gets the next index and is.
    ASSERT_EQ(add(clip(".mp4")), 1);
    ASSERT_TRUE(encoder->SetOutputFile(1, dir.file("c.avi"), mpeg4Avi()));
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
    ASSERT_EQ(events.terminates.size(), 2u);
    EXPECT_EQ(events.terminates[0].TaskIndex, 1);
    EXPECT_EQ(events.terminates[1].TaskIndex, -1);
    EXPECT_TRUE(probe(dir.file("c.avi")).ok);
}

// A write that fails part-way (here: the process may not write files past 64 KiB) ends the
// task with an exception, leaves no partial file, and keeps an older file of the output name.
TEST_F(Failures, TaskFailingPartWayLeavesNoBrokenFile) {
    const std::string source = clip(".avi");
    const std::string output = dir.file("raw.avi");
    writeFile(output, "older file");
    TOutputOptions options = mpeg4Avi();
    options.VideoCodec = "rawvideo";  // 115 KiB a picture
    ASSERT_EQ(add(source), 0);
    ASSERT_TRUE(encoder->SetOutputFile(0, output, options));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    encoder->Start(1);
    const bool ended = loop.runUntil([&] { return events.allDone(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    ASSERT_TRUE(ended);
    EXPECT_TRUE(events.terminates[0].Exception);
    EXPECT_EQ(events.terminates[0].ExceptionMsg,
              "The output grew past the largest file allowed in " + dir.path().string());
    EXPECT_EQ(events.terminates[0].outputFileName, "");  // the older file is not the task's
    std::ifstream in(output);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "older file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Failures, MissingOutputFolderFailsTheTask) {
    ASSERT_EQ(add(clip(".avi")), 0);
    ASSERT_TRUE(encoder->SetOutputFile(0, dir.file("gone/a.avi"), mpeg4Avi()));
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
    EXPECT_TRUE(events.terminates[0].Exception);
    EXPECT_EQ(events.terminates[0].ExceptionMsg,
              "The output folder " + dir.file("gone") + " does not exist any more");
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

// Before a task writes into a folder, it removes the temporary files that processes of this
// program left there when they died (killed, crashed), and nothing else.
TEST_F(Failures, LeftoversOfDeadProcessesAreRemovedBeforeWritingAndNothingElse) {
    auto child = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(0);
        }
        return pid;
    };
    const pid_t dead = child();
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    // Ended, but not yet collected: killed while its parent was busy.
    const pid_t zombie = child();
    ASSERT_GT(zombie, 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
    const std::string deadTag = ".tavero-" + std::to_string(dead) + "-0.part";
    const std::string liveTag = ".tavero-" + std::to_string(getpid()) + "-3.part";
    const std::string heldName = ".held.avi.tavero-" + std::to_string(dead) + "-1.part";

    // entry -> whether it is still there after the task
    const std::vector<std::pair<std::string, bool>> entries = {
        {".clip.mp4" + deadTag, false},                                  // a dead process's
        {".z.avi.tavero-" + std::to_string(zombie) + "-0.part", false},  // an uncollected one's
        {".a.b.tavero-x.avi" + deadTag, false},  // the pattern at the end counts
        {".clip.mp4" + liveTag, true},           // this process's own
        {".clip.mp4.tavero-1-0.part", true},     // a process that runs (init)
        {"clip.mp4" + deadTag, true},            // no leading dot: not ours
        {".clip.mp4" + deadTag + ".bak", true},  // more after the pattern
        {".clip.mp4.tavero--0.part", true},      // no process id
        {".clip.mp4.tavero-" + std::to_string(dead) + ".part", true},  // no number
        {"notes.txt", true},
        {heldName, true},  // locked: a process of another machine sharing the folder writes it
    };
    for (const auto& [name, kept] : entries) {
        writeFile(dir.file(name), "partial " + name);
    }
    fs::create_directory(dir.file(".folder" + deadTag));                     // a folder, not a file
    fs::create_symlink(dir.file("notes.txt"), dir.file(".link" + deadTag));  // a link
    const int held = open(dir.file(heldName).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_EQ(add(clip(".avi")), 0);
    ASSERT_TRUE(encoder->SetOutputFile(0, dir.file("out.avi"), mpeg4Avi()));
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
    close(held);
    waitpid(zombie, nullptr, 0);
    EXPECT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;

    for (const auto& [name, kept] : entries) {
        EXPECT_EQ(fs::exists(dir.file(name)), kept) << name;
        if (kept) {
            std::ifstream in(dir.file(name));
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "partial " + name);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.file(".folder" + deadTag)));
    EXPECT_TRUE(fs::is_symlink(dir.file(".link" + deadTag)));
    EXPECT_TRUE(fs::exists(dir.file("notes.txt")));
    EXPECT_TRUE(probe(dir.file("out.avi")).ok);
}

}  // namespace
}  // namespace tavero::testing
