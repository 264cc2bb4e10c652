// The encoder's task control and events with the real engine thread: the order of progress and
// terminate events, pause, resume and stop, and what may be called while a task works.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine/ffmpeg/task_encoder.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::EngineError;
using engine::TOutputOptions;

// H.264 at the converter's default speed: slow enough that a 40 s source is still being
// converted when the test acts on its first progress event.
TOutputOptions slowMp4() {
    TOutputOptions o = mpeg4Avi();
    o.VideoCodec = "libx264";
    o.AudioCodec = "libfaac";
    return o;
}

class TaskEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        encoder = engine::ffmpeg::createEncoder(loop);
        recordEvents(*encoder, events);
    }
    int addWithOutput(const std::string& source, const std::string& output,
                      const TOutputOptions& options) {
        engine::TInputOptions input;
        input.FileName = source;
        const int index = encoder->AddTask(source, input);
        EXPECT_GE(index, 0);
        EXPECT_TRUE(encoder->SetOutputFile(index, output, options));
        return index;
    }
    bool runToEnd() {
        return loop.runUntil([&] { return events.allDone(); });
    }

    TestEventLoop loop;
    std::unique_ptr<engine::TFFEncoder> encoder;
    RecordedEvents events;
    TempDir out;
};

TEST_F(TaskEvents, FinishedTaskEndsWithItsOwnThenTheEndOfTasksEvent) {
    addWithOutput(clip(".mp4"), out.file("a.avi"), mpeg4Avi());
    encoder->Start(1);
    ASSERT_TRUE(runToEnd());

    ASSERT_GE(events.order.size(), 2u);
    EXPECT_EQ(events.order[events.order.size() - 2], "terminate 0");
    EXPECT_EQ(events.order.back(), "terminate -1");
    ASSERT_EQ(events.terminates.size(), 2u);
    EXPECT_TRUE(events.terminates[0].Finished);
    EXPECT_FALSE(events.terminates[0].Exception);
    EXPECT_TRUE(events.terminates[1].Finished);
    EXPECT_FALSE(events.terminates[1].Exception);
    EXPECT_EQ(events.terminates[0].outputFileName, out.file("a.avi"));
    EXPECT_EQ(events.terminates[1].outputFileName, "");
    EXPECT_TRUE(probe(out.file("a.avi")).ok);
    // Nothing but the output is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);

    // Just before its end the task reports its final figures: the whole length, the finished
    // file's size, every frame.
    EXPECT_EQ(events.order[events.order.size() - 3], "progress");
    ASSERT_FALSE(events.progress.empty());
    const engine::TProgressInfo& last = events.progress.back();
    EXPECT_GT(last.TotalDuration, 0);
    EXPECT_GE(last.CurrentDuration, last.TotalDuration);
    EXPECT_EQ(last.CurrentSize,
              static_cast<int64_t>(std::filesystem::file_size(out.file("a.avi"))));
    EXPECT_GT(last.FrameNumber, 0);
    for (const engine::TProgressInfo& earlier : events.progress) {
        EXPECT_LE(earlier.FrameNumber, last.FrameNumber);
    }
}

TEST_F(TaskEvents, TheEngineIsDoneOnceTheEndOfTasksHandlerReturns) {
    addWithOutput(clip(".mp4"), out.file("a.avi"), mpeg4Avi());
    // What the queue's tick right after that handler does to end the run: Stop, waiting.
    int looksDuringStop = -1;
    encoder->OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        events.terminates.push_back(info);
        if (info.TaskIndex < 0) {
            loop.post([&] {
                const int before = loop.processCalls();
                encoder->Stop(true);
                looksDuringStop = loop.processCalls() - before;
            });
        }
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return looksDuringStop >= 0; }));
    EXPECT_EQ(looksDuringStop, 0);
}

TEST_F(TaskEvents, TaskWithoutOutputEndsAtOnceWithAnException) {
    engine::TInputOptions input;
    input.FileName = clip(".avi");
    ASSERT_EQ(encoder->AddTask(input.FileName, input), 0);
    encoder->Start(1);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(events.order, (std::vector<std::string>{"terminate 0", "terminate -1"}));
    EXPECT_TRUE(events.terminates[0].Exception);
    EXPECT_FALSE(events.terminates[1].Exception);
}

TEST_F(TaskEvents, ProgressPauseResumeAndStop) {
    const std::string output = out.file("long.mp4");
    addWithOutput(longClip(), output, slowMp4());
    // Hold the task from inside the first progress event that shows converted frames, as the
    // program's Stop button does. How many events come before that depends on the machine.
    bool paused = false;
    engine::TProgressInfo first;
    encoder->OnProgress = [&](engine::TFFEncoder* sender, const engine::TProgressInfo* info) {
        events.progress.push_back(*info);
        if (!paused && info->FrameNumber > 0 && info->CurrentDuration > 0) {
            paused = true;
            first = *info;
            events.order.push_back("progress");
            sender->Pause();
        } else if (paused) {
            events.order.push_back("progress");
        }
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return paused; }));

    EXPECT_EQ(first.TaskIndex, 0);
    EXPECT_GT(first.FrameNumber, 0);
    EXPECT_GT(first.CurrentSize, 0);
    EXPECT_GT(first.CurrentDuration, 0);
    EXPECT_NEAR(static_cast<double>(first.TotalDuration), 40e6, 0.2e6);
    EXPECT_LT(first.CurrentDuration, first.TotalDuration);

    // Paused: a second of waiting brings no further event (unpaused, two would come).
    EXPECT_FALSE(loop.runUntil([&] { return events.order.size() > 1; }, 600000, 1));

    encoder->Resume();
    ASSERT_TRUE(
        loop.runUntil([&] { return events.progress.back().FrameNumber > first.FrameNumber; }));

    // Stop keeps handling events while it waits: both terminate events have been handled
    // when it returns.
    encoder->Stop(true);
    ASSERT_EQ(events.terminates.size(), 2u);
    EXPECT_EQ(events.order[events.order.size() - 2], "terminate 0");
    EXPECT_EQ(events.order.back(), "terminate -1");
    EXPECT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;
    EXPECT_FALSE(events.terminates[0].Finished);

    // The stopped output is a complete file holding what was converted.
    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.duration(), 0.0);
    EXPECT_LT(p.duration(), 40.0);
    ASSERT_NE(p.firstOfType("video"), nullptr);
    EXPECT_NE(p.firstOfType("audio"), nullptr);
}

TEST_F(TaskEvents, ClearTasksAndStartRefuseWhileATaskWorks) {
    addWithOutput(longClip(), out.file("long.mp4"), slowMp4());
    encoder->Start(1);
    try {
        encoder->ClearTasks();
        FAIL() << "ClearTasks did not throw";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
    }
    EXPECT_THROW(encoder->Start(1), EngineError);
    encoder->Stop(true);
    EXPECT_TRUE(events.allDone());
    EXPECT_NO_THROW(encoder->ClearTasks());
}

TEST_F(TaskEvents, StopCalledInsideAHandlerAsksAndReturns) {
    addWithOutput(longClip(), out.file("long.mp4"), slowMp4());
    encoder->OnProgress = [&](engine::TFFEncoder* sender, const engine::TProgressInfo*) {
        events.order.push_back("progress");
        sender->Stop(true);  // the engine thread waits for this handler: must not wait back
    };
    encoder->Start(1);
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(events.terminates[0].Finished);
    EXPECT_FALSE(events.terminates[0].Exception);
}

TEST_F(TaskEvents, ANameTakenWhileTheTaskRunsIsReplacedOnlyByAFinishedTaskThatWasAsked) {
    // How the task ends: stopped part-way; paused once it has converted everything (as while
    // the Stop question is open), then stopped or resumed; or run to its end.
    enum class End { StoppedPartWay, PausedAtEndThenStopped, PausedAtEndThenResumed, Finished };
    // Whether the task may replace an existing file and how it ends -> the file it leaves, and
    // whether the file that appeared under its name meanwhile is still there. A stopped task's
    // file never replaces a file, whatever it was allowed.
    const struct {
        bool replace;
        End end;
        const char* left;
        bool notesKept;
    } cases[] = {{false, End::StoppedPartWay, "long-1.mp4", true},
                 {true, End::StoppedPartWay, "long-1.mp4", true},
                 {true, End::PausedAtEndThenStopped, "long-1.mp4", true},
                 {true, End::PausedAtEndThenResumed, "long.mp4", false},
                 {true, End::Finished, "long.mp4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "replace " << c.replace << ", end " << static_cast<int>(c.end));
        TempDir folder;
        RecordedEvents seen;
        recordEvents(*encoder, seen);
        encoder->ClearTasks();
        const std::string output = folder.file("long.mp4");
        TOutputOptions options = slowMp4();
        options.replaceExisting = c.replace;
        const bool partWay = c.end == End::StoppedPartWay;
        // A task that converts everything converts the short clip, whose name is taken at once.
        addWithOutput(partWay ? longClip() : clip(".mp4"), output, options);
        if (!partWay) {
            std::ofstream(output) << "notes\n";
        }
        bool pausedAtEnd = false;
        // Another program (or a second run of this one) writes that name while the task runs;
        // the task is then stopped, which completes its file as far as it got.
        encoder->OnProgress = [&](engine::TFFEncoder* sender, const engine::TProgressInfo* info) {
            if (!std::filesystem::exists(output)) {
                std::ofstream(output) << "notes\n";
            }
            if (partWay) {
                sender->Stop(false);
            } else if (c.end != End::Finished && info->TotalDuration > 0 &&
                       info->CurrentDuration >= info->TotalDuration && !pausedAtEnd) {
                sender->Pause();
                pausedAtEnd = true;
            }
        };
        encoder->Start(1);
        if (c.end == End::PausedAtEndThenStopped || c.end == End::PausedAtEndThenResumed) {
            ASSERT_TRUE(loop.runUntil([&] { return pausedAtEnd; }));
            if (c.end == End::PausedAtEndThenStopped) {
                encoder->Stop(false);
            } else {
                encoder->Resume();
            }
        }
        ASSERT_TRUE(loop.runUntil([&] { return seen.allDone(); }));
        ASSERT_FALSE(seen.terminates[0].Exception) << seen.terminates[0].ExceptionMsg;
        EXPECT_EQ(seen.terminates[0].Finished, !partWay);
        EXPECT_EQ(seen.terminates[0].outputFileName, folder.file(c.left));
        EXPECT_TRUE(probe(folder.file(c.left)).ok);
        std::ifstream notes(output);
        const std::string text((std::istreambuf_iterator<char>(notes)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text == "notes\n", c.notesKept);
        // Nothing else is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
                  c.notesKept ? 2 : 1);
    }
}

// The worker thread cannot be had (a small limit of processes or address space): Start says
// so, and nothing is left pending that a Stop would wait for.
class ThreadlessEncoder : public engine::ffmpeg::TaskEncoder {
  public:
    using TaskEncoder::TaskEncoder;

  protected:
    std::thread startThread(std::function<void()>) override {
        throw std::system_error(EAGAIN, std::generic_category(), "no thread");
    }
};

TEST_F(TaskEvents, WithoutAThreadStartFailsAndNothingIsLeftToWaitFor) {
    ThreadlessEncoder threadless(loop);
    RecordedEvents seen;
    recordEvents(threadless, seen);
    engine::TInputOptions input;
    input.FileName = clip(".avi");
    ASSERT_EQ(threadless.AddTask(input.FileName, input), 0);
    ASSERT_TRUE(threadless.SetOutputFile(0, out.file("a.avi"), mpeg4Avi()));
    try {
        threadless.Start(1);
        FAIL() << "Start did not throw";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("no thread"), std::string::npos) << e.what();
    }
    threadless.Stop(true);  // returns: nothing was queued
    EXPECT_NO_THROW(threadless.ClearTasks());
    EXPECT_TRUE(seen.order.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 0);
}

TEST_F(TaskEvents, NextTaskMayBePreparedAndStartedBeforeTheEndOfTasksEvent) {
    addWithOutput(clip(".avi"), out.file("first.avi"), mpeg4Avi());
    bool startedSecond = false;
    encoder->OnTerminate = [&](engine::TFFEncoder* sender, const engine::TTerminateInfo& info) {
        events.order.push_back("terminate " + std::to_string(info.TaskIndex));
        events.terminates.push_back(info);
        if (info.TaskIndex == 0 && !startedSecond) {
            startedSecond = true;
            sender->ClearTasks();
            addWithOutput(clip(".mov"), out.file("second.avi"), mpeg4Avi());
            sender->Start(1);
        }
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.terminates.size() == 4; }));
    std::vector<int> order;
    for (const auto& t : events.terminates) {
        order.push_back(t.TaskIndex);
    }
    EXPECT_EQ(order, (std::vector<int>{0, -1, 0, -1}));
    EXPECT_TRUE(probe(out.file("second.avi")).ok);
}

TEST_F(TaskEvents, ControlsWithoutARunningTaskDoNothing) {
    encoder->Pause();
    encoder->Resume();
    encoder->Stop(true);
    encoder->Stop(false);
    EXPECT_TRUE(events.order.empty());
    EXPECT_NO_THROW(encoder->ClearTasks());
}

TEST_F(TaskEvents, DestroyingTheEncoderStopsItsTaskQuietly) {
    const std::string output = out.file("long.mp4");
    addWithOutput(longClip(), output, slowMp4());
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return !events.progress.empty(); }));
    const size_t seen = events.order.size();
    encoder.reset();
    loop.processPendingEvents();
    EXPECT_EQ(events.order.size(), seen);  // no handler ran after destruction began
    EXPECT_TRUE(probe(output).ok);
}

TEST_F(TaskEvents, StopEndsATaskThatIsRepeatingAPictureAcrossAGap) {
    // The pictures from the tenth on come five hours later: the constant rate repeats the ninth
    // across the gap, which takes far longer than the first progress event.
    const std::string source = fixture("gap.mkv", [](const std::string& path) {
        makeMedia(
            path,
            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
            "-c:v mpeg4 -bf 0 -c:a mp2 "
            "-bsf:v 'setts=ts=if(gte(N\\,10)\\,PTS+18000000\\,PTS)'");
    });
    addWithOutput(source, out.file("gap.avi"), mpeg4Avi());
    bool progressed = false;
    encoder->OnProgress = [&](engine::TFFEncoder*, const engine::TProgressInfo*) {
        progressed = true;
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return progressed; }));

    encoder->Stop(true);
    ASSERT_TRUE(events.allDone());
    const Probe p = probe(out.file("gap.avi"));
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.duration(), 0.0);
    EXPECT_LT(p.duration(), 3600.0);  // stopped within the gap, not after filling it
}

TEST_F(TaskEvents, StopEndsADiscTaskThatIsMakingPicturesAcrossAGap) {
    // Sound only, from the tenth packet on five hours later: a DVD gets silence and black
    // pictures across the gap, far more of them than are made before the first progress event.
    const std::string source = fixture("sound-gap.mkv", [](const std::string& path) {
        makeMedia(path,
                  "-f lavfi -i sine=sample_rate=48000:duration=1 -c:a mp2 "
                  "-bsf:a 'setts=ts=if(gte(N\\,10)\\,PTS+18000000\\,PTS)'");
    });
    TOutputOptions dvd;
    dvd.TargetType = engine::ttDVD;
    dvd.NormType = engine::ntPAL;
    addWithOutput(source, out.file("gap.mpg"), dvd);
    bool progressed = false;
    encoder->OnProgress = [&](engine::TFFEncoder*, const engine::TProgressInfo*) {
        progressed = true;
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return progressed; }));

    encoder->Stop(true);
    ASSERT_TRUE(events.allDone());
    const Probe p = probe(out.file("gap.mpg"));
    ASSERT_TRUE(p.ok);
    EXPECT_NE(p.firstOfType("video"), nullptr);
    EXPECT_LT(p.duration(), 3600.0);  // stopped within the gap, not after filling it
}

// The niceness of each thread of this process, by thread id.
std::map<int, int> threadNiceness() {
    std::map<int, int> result;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(entry.path() / "stat");
        std::string text;
        if (!std::getline(file, text) || text.rfind(')') == std::string::npos) {
            continue;  // the thread has just ended
        }
        // After the name in parentheses come the fields from the third on; niceness is the
        // nineteenth.
        std::istringstream rest(text.substr(text.rfind(')') + 1));
        const std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
        result[std::stoi(entry.path().filename().string())] = std::stoi(fields.at(19 - 3));
    }
    return result;
}

TEST_F(TaskEvents, DecodingYieldsToTheEncodersAndNoThreadStaysLowered) {
    const int base = getpriority(PRIO_PROCESS, 0);
    if (base >= 19) {
        GTEST_SKIP() << "already running at niceness " << base;
    }
    addWithOutput(longClip(), out.file("long.mp4"), slowMp4());
    bool paused = false;
    encoder->OnProgress = [&](engine::TFFEncoder* sender, const engine::TProgressInfo* info) {
        if (!paused && info->FrameNumber > 0) {
            paused = true;
            sender->Pause();
        }
    };
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return paused; }));

    int lowered = 0;
    int normal = 0;
    for (const auto& [thread, niceness] : threadNiceness()) {
        (niceness > base ? lowered : normal) += 1;
    }
    // The reading stage and the decoder's threads run lowered; this thread, the encoder's
    // worker and the encoders' threads do not.
    EXPECT_GE(lowered, 1);
    EXPECT_GE(normal, 3);

    encoder->Stop(true);
    ASSERT_TRUE(events.allDone());
    // The threads that remain for the next task (the worker above all) kept their priority.
    for (const auto& [thread, niceness] : threadNiceness()) {
        EXPECT_EQ(niceness, base) << "thread " << thread;
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
}

// A 4 s MPEG transport stream with bytes overwritten all through it after its start: its
// demuxer and its MPEG-2 decoder (on the decoder's own threads) complain all the way.
std::string damagedStream() {
    return fixture("damaged.ts", [](const std::string& path) {
        makeMedia(
            path,
            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=duration=4 "
            "-c:v mpeg2video -c:a mp2");
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        for (std::streamoff at = size / 8; at + 8 < size; at += 4099) {
            file.seekp(at);
            file.write("ZZZZZZZZ", 8);
        }
    });
}

// Two encoders converting at once: each task's messages hold the warnings of its own threads
// only. One converts the damaged stream; the other a clean clip into AAC at a rate the encoder
// clamps, which it says once as it opens.
TEST_F(TaskEvents, TasksRunningAtOnceKeepTheirOwnLibraryMessages) {
    auto second = engine::ffmpeg::createEncoder(loop);
    RecordedEvents secondEvents;
    recordEvents(*second, secondEvents);

    addWithOutput(damagedStream(), out.file("damaged.avi"), mpeg4Avi());
    TOutputOptions clamped = mpeg4Avi();
    clamped.AudioCodec = "aac";
    clamped.AudioSampleRate = 8000;
    clamped.AudioChannels = 1;
    clamped.AudioBitrate = 320000;
    engine::TInputOptions input;
    input.FileName = clip(".mp4");
    ASSERT_EQ(second->AddTask(input.FileName, input), 0);
    ASSERT_TRUE(second->SetOutputFile(0, out.file("clamped.mp4"), clamped));

    encoder->Start(1);
    second->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone() && secondEvents.allDone(); }));

    const auto mentions = [](const std::vector<std::string>& messages, const std::string& what) {
        return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.find(what) != std::string::npos;
        });
    };
    ASSERT_FALSE(events.terminates.empty());
    ASSERT_FALSE(secondEvents.terminates.empty());
    const std::vector<std::string>& damaged = events.terminates[0].messages;
    const std::vector<std::string>& clean = secondEvents.terminates[0].messages;
    EXPECT_TRUE(mentions(damaged, "[mpeg2video @")) << ::testing::PrintToString(damaged);
    EXPECT_TRUE(mentions(damaged, "[mpegts @")) << ::testing::PrintToString(damaged);
    EXPECT_FALSE(mentions(damaged, "Too many bits")) << ::testing::PrintToString(damaged);
    EXPECT_TRUE(mentions(clean, "Too many bits")) << ::testing::PrintToString(clean);
    for (const char* other : {"[mpeg2video @", "[mpegts @", "[mp2 @"}) {
        EXPECT_FALSE(mentions(clean, other)) << ::testing::PrintToString(clean);
    }
}

}  // namespace
}  // namespace tavero::testing
