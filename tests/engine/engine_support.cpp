/*
 * Supplies the engine tests with source media, runs conversions for them and measures what comes
 * out. A source is made on first request: fixture() has a callback write it in a scratch folder,
 * then moves it into the shared folder, where later calls find it. convert() records an encoder's
 * events and pumps the event loop until the end-of-tasks event arrives. The measuring helpers run
 * the ffmpeg command through a pipe and reduce its output to one value, while StandardErrorFile
 * diverts descriptor 2 for as long as a test needs it.
 */
#include "engine_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace tavero::testing {

namespace {

// Both pieces end in a space, so that further arguments can be appended directly.
const char* const kVideo = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 ";
const char* const kAudio = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";

}  // namespace

const std::string& fixtureFolder() {
    // Shared by every test program and kept between runs: ctest starts a program per test, and
    // making the sources again for each would cost more than the tests themselves.
    static const std::string path = [] {
        // The user id keeps the folders of different users on one machine apart.
        const auto folder = std::filesystem::temp_directory_path() /
                            ("tavero-engine-fixtures-1-" + std::to_string(::getuid()));
        std::filesystem::create_directories(folder);
        return folder.string();
    }();
    return path;
}

std::string fixture(const std::string& name, const std::function<void(const std::string&)>& make) {
    const std::string path = fixtureFolder() + "/" + name;
    // Only the name is checked. After a change to how a source is made, the old file is still
    // returned until it is deleted or the name changes.
    if (std::filesystem::exists(path)) {
        return path;
    }
    // Made aside and moved into place in one step, so that a test program running in parallel
    // never reads a half-written file.
    TempDir scratch;
    // If `make` throws, nothing has reached `path`, so the next call tries again. The scratch file
    // keeps the name, since ffmpeg picks the container from the extension. A rename cannot cross
    // file systems, so both folders must lie on the same one.
    make(scratch.file(name));
    std::filesystem::rename(scratch.file(name), path);
    return path;
}

std::string clip(const std::string& extension) {
    return fixture("clip" + extension, [](const std::string& path) {
        makeClip(std::filesystem::path(path).parent_path().string(),
                 std::filesystem::path(path).filename().string());
    });
}

std::string audioOnlyClip(const std::string& extension) {
    return fixture("tone" + extension, [](const std::string& path) {
        makeAudioClip(std::filesystem::path(path).parent_path().string(),
                      std::filesystem::path(path).filename().string());
    });
}

std::string videoOnlyClip() {
    return fixture("silent.mp4", [](const std::string& path) {
        makeMedia(path, std::string(kVideo) + "-pix_fmt yuv420p");
    });
}

std::string ntscClip() {
    return fixture("ntsc.mp4", [](const std::string& path) {
        makeMedia(path, "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=1 " +
                            std::string(kAudio) + "-ac 2 -pix_fmt yuv420p -shortest");
    });
}

std::string clipWithoutDuration() {
    return fixture("streamed.mkv", [](const std::string& path) {
        // Written through a pipe, so the muxer cannot go back and write the duration; and with
        // codecs whose streams carry no bitrate, so no length can be estimated either.
        if (runCommand("ffmpeg -nostdin -loglevel error -y " + std::string(kVideo) + kAudio +
                       "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a libvorbis "
                       "-f matroska pipe:1 > " +
                       shellQuote(path)) != 0) {
            // Throwing here keeps fixture() from moving an incomplete file into the shared folder.
            throw std::runtime_error("ffmpeg failed to stream a Matroska file");
        }
    });
}

std::string longClip() {
    return fixture("long.avi", [](const std::string& path) {
        makeMedia(path,
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=40 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=40 "
                  "-ac 2 -c:v mpeg4 -q:v 8 -c:a mp2 -shortest");
    });
}

// The picture is encoded once, and each turned clip is a stream copy of it that differs only in
// its rotate tag. A difference between their conversions therefore comes from the turning, not
// from another encode.
std::string turnedClip(int degrees) {
    const std::string upright = fixture("corner-upright.mp4", [](const std::string& path) {
        makeMedia(path, "-f lavfi -i color=c=black:size=320x240:rate=25:duration=1 " +
                            std::string(kAudio) +
                            "-vf drawbox=x=0:y=0:w=160:h=120:color=white:t=fill,setsar=2/1 "
                            "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -shortest");
    });
    if (degrees == 0) {
        return upright;
    }
    return fixture(
        "corner-rotate" + std::to_string(degrees) + ".mp4", [&](const std::string& path) {
            makeMedia(path, "-i " + shellQuote(upright) +
                                " -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees));
        });
}

// A finished task reports its own index, zero or above; the negative index marks the end of the
// whole run. After "terminate 0" alone this is still false, after "terminate -1" it is true.
bool RecordedEvents::allDone() const {
    for (const auto& t : terminates) {
        if (t.TaskIndex < 0) {
            return true;
        }
    }
    return false;
}

// The handlers keep a reference to `events`, so it must outlive any event the encoder can still
// raise through them. Installing them again with another record redirects later events there.
void recordEvents(engine::TFFEncoder& encoder, RecordedEvents& events) {
    encoder.OnProgress = [&events](engine::TFFEncoder*, const engine::TProgressInfo* info) {
        events.order.push_back("progress");
        events.progress.push_back(*info);
    };
    encoder.OnTerminate = [&events](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        events.order.push_back("terminate " + std::to_string(info.TaskIndex));
        events.terminates.push_back(info);
    };
}

RecordedEvents convert(TestEventLoop& loop, engine::TFFEncoder& encoder, const std::string& source,
                       const std::string& output, const engine::TOutputOptions& options) {
    RecordedEvents events;
    recordEvents(encoder, events);
    // Clearing first lets one encoder serve several conversions, as the new task then gets index 0
    // again.
    encoder.ClearTasks();
    engine::TInputOptions input;
    input.FileName = source;
    const int index = encoder.AddTask(source, input);
    // googletest's ASSERT macros need a function returning void, so EXPECT is used: a failed step
    // marks the test, and the later steps still run.
    EXPECT_EQ(index, 0) << source;
    EXPECT_TRUE(encoder.SetOutputFile(index, output, options)) << output;
    encoder.Start(1);
    EXPECT_TRUE(loop.runUntil([&] { return events.allDone(); })) << output;
    return events;
}

engine::TOutputOptions mpeg4Avi() {
    engine::TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "libmp3lame";
    o.FrameSize = "320x240";
    o.FrameRate = "25";
    o.AudioSampleRate = 44100;
    o.AudioChannels = 2;
    o.AudioBitrate = 128000;
    o.VideoBitrate = 1000000;
    o.AudioVolume = 255;
    return o;
}

StandardErrorFile::StandardErrorFile(const std::string& path) : path_(path) {
    // Text already buffered belongs to the old target, so it is flushed before the descriptor
    // changes. Redirecting the descriptor rather than the stream also catches libraries that write
    // to it directly.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
}

StandardErrorFile::~StandardErrorFile() {
    restore();
}

void StandardErrorFile::restore() {
    // A saved_ of -1 means that standard error is already back, so text() may be called repeatedly
    // and the destructor may follow it.
    if (saved_ >= 0) {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
}

std::string StandardErrorFile::text() {
    // Restoring first flushes what is still buffered into the file, so the read below sees it.
    restore();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// volumedetect reports through ffmpeg's log on standard error, hence the 2>&1. A result of 0 is
// ambiguous: it also stands for audio that peaks at full scale.
double peakLevelDb(const std::string& path) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -i " + shellQuote(path) + " -af volumedetect -f null - 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return 0;
    }
    std::array<char, 512> line{};
    double peak = 0;
    while (std::fgets(line.data(), line.size(), pipe.get())) {
        const std::string text = line.data();
        const auto at = text.find("max_volume:");
        if (at != std::string::npos) {
            // The label is 11 characters long. From "max_volume: -3.5 dB" atof gets " -3.5 dB",
            // skips the space and stops at the unit, giving -3.5.
            peak = std::atof(text.c_str() + at + 11);
        }
    }
    return peak;
}

std::string brightQuarters(const std::string& path) {
    // Scaled down to 2x2 by averaging, each pixel is one quarter's mean brightness.
    const std::string command = "ffmpeg -nostdin -v error -i " + shellQuote(path) +
                                " -vf scale=2:2:flags=area -frames:v 1 -f rawvideo -pix_fmt gray -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return {};
    }
    std::array<unsigned char, 4> quarters{};
    // One gray byte per pixel makes a 2x2 picture exactly 4 bytes, row by row from the top. Fewer
    // mean that no whole picture was decoded.
    if (std::fread(quarters.data(), 1, quarters.size(), pipe.get()) != quarters.size()) {
        return {};
    }
    std::string pattern;
    for (unsigned char level : quarters) {
        // The threshold is the middle of the 0 to 255 range, so levels of 250, 3, 3, 3 give
        // "#...".
        pattern += level >= 128 ? '#' : '.';
    }
    return pattern;
}

}  // namespace tavero::testing
