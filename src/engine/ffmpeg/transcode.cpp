#include "engine/ffmpeg/transcode.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/ffmpeg/disc_sound_packs.h"
#include "engine/ffmpeg/output_stage.h"
#include "engine/ffmpeg/read_stage.h"
#include "engine/ffmpeg/reasons.h"
#include "engine/ffmpeg/temp_output.h"

namespace tavero::engine::ffmpeg {

namespace {

// Frames in flight between the reading stage and each encoder: enough to keep the encoders
// busy, few enough to bound memory. Pictures: about kVideoQueueBytes of them, within the
// bounds below (6 at 1920x1080). Sound frames are small and short, so more of them cover
// about the same time.
constexpr std::size_t kVideoQueueBytes = 20 << 20;
constexpr std::size_t kVideoQueueMin = 4;
constexpr std::size_t kVideoQueueMax = 16;
constexpr std::size_t kAudioQueueCapacity = 48;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

// The first failure of any stage of one conversion. Recording one closes both queues, which
// makes the other stages give up.
class Failure {
  public:
    Failure(StageQueue& videoQueue, StageQueue& audioQueue)
        : videoQueue_(videoQueue), audioQueue_(audioQueue) {}

    // Records `error` (its message, and its code, detail and part in the output when it is a
    // MediaError) unless a failure was recorded before.
    void set(const std::exception& error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) {
                if (const auto* media = dynamic_cast<const MediaError*>(&error)) {
                    failure_.emplace(*media);
                } else {
                    failure_.emplace(plainReason(error));
                }
            }
        }
        videoQueue_.close();
        audioQueue_.close();
    }
    // Throws the recorded failure, if any.
    void rethrow() const {
        std::lock_guard lock(mutex_);
        if (failure_) {
            throw *failure_;
        }
    }

  private:
    StageQueue& videoQueue_;
    StageQueue& audioQueue_;
    mutable std::mutex mutex_;
    std::optional<MediaError> failure_;
};

std::size_t videoQueueCapacity(const OutputPlan& plan) {
    if (!plan.video) {
        return kVideoQueueMin;
    }
    const int bytes =
        av_image_get_buffer_size(plan.video->pixFmt, plan.video->width, plan.video->height, 1);
    if (bytes <= 0) {
        return kVideoQueueMin;
    }
    return std::clamp(kVideoQueueBytes / static_cast<std::size_t>(bytes), kVideoQueueMin,
                      kVideoQueueMax);
}

// Encodes the frames of one stream's queue until its end item, which also drains the encoder.
// False when the queue was closed first: another stage gave up. `afterFrame` runs after each
// frame.
template <typename AfterFrame>
bool encodeStream(StageQueue& queue, bool video, OutputStage& output, RunControl& control,
                  const AfterFrame& afterFrame) {
    while (auto item = queue.pop()) {
        const bool waited = control.waitWhilePaused();
        if (item->packet) {
            output.copyPacket(item->packet.get(), video, item->track);
            afterFrame(waited);
            continue;
        }
        AVFrame* frame = item->frame.get();
        if (video) {
            output.encodeVideo(frame);
        } else {
            output.encodeAudio(frame, item->track);
        }
        if (!frame) {
            return true;
        }
        afterFrame(waited);
    }
    return false;
}

}  // namespace

TranscodeResult transcode(OpenedSource& source, const OutputPlan& plan,
                          const std::string& outputPath, bool replaceExisting, RunControl& control,
                          const ProgressCallback& progress) {
    TempOutput temp(outputPath);
    OutputStage output(plan, temp.path());
    StageQueue videoQueue(videoQueueCapacity(plan));
    // Every sound track's frames share the sound queue.
    StageQueue audioQueue(kAudioQueueCapacity * std::max<std::size_t>(1, plan.soundTracks.size()));
    Failure failure(videoQueue, audioQueue);
    ReadStage reader(source, plan, output, control, videoQueue, audioQueue);

    // The calling thread encodes the pictures (or the sound, when there are no pictures) and
    // reports progress; with both, the sound gets an encoding thread of its own.
    const bool videoHere = reader.hasVideo();
    const bool audioThreadNeeded = reader.hasVideo() && reader.hasAudio();

    // Every thread of the conversion reports the libraries' messages to the task's collector.
    LibraryMessages* const messages = libraryMessagesOfThisThread();
    std::thread readThread([&] {
        CollectLibraryMessagesOnThisThread collecting(messages);
        try {
            reader.run();
        } catch (const std::exception& e) {
            failure.set(e);
        }
    });
    std::thread audioThread;
    // Whatever happens below, the other stages are told to give up and are waited for; a paused
    // stage is released too, or a failure while paused would wait for Resume.
    struct Join {
        StageQueue& videoQueue;
        StageQueue& audioQueue;
        RunControl& control;
        std::thread& reading;
        std::thread& audio;
        bool done = false;
        void operator()() {
            if (reading.joinable()) {
                reading.join();
            }
            if (audio.joinable()) {
                audio.join();
            }
            done = true;
        }
        ~Join() {
            if (!done) {
                videoQueue.close();
                audioQueue.close();
                control.stop();
                (*this)();
            }
        }
    } join{videoQueue, audioQueue, control, readThread, audioThread};

    if (audioThreadNeeded) {
        audioThread = std::thread([&] {
            CollectLibraryMessagesOnThisThread collecting(messages);
            try {
                encodeStream(audioQueue, false, output, control, [](bool) {});
            } catch (const std::exception& e) {
                failure.set(e);
            }
        });
    }

    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    const auto report = [&](bool waited) {
        const auto now = std::chrono::steady_clock::now();
        if (waited) {
            lastReport = now;  // after a pause, the next report half a second on
        }
        if (progress && now - lastReport >= kProgressInterval) {
            lastReport = now;
            TranscodeStats stats;
            stats.videoFrames = output.videoFrames();
            stats.bytes = output.bytesWritten();
            stats.writtenUs = output.writtenUs();
            stats.elapsedSeconds = std::chrono::duration<double>(now - started).count();
            progress(stats);
        }
    };
    bool ended;
    try {
        ended =
            encodeStream(videoHere ? videoQueue : audioQueue, videoHere, output, control, report);
    } catch (const std::exception& e) {
        failure.set(e);
        ended = false;
    }
    if (!ended) {
        // Another stage gave up, or this one failed (either closed the queues): the rest stop
        // too, paused or not.
        control.stop();
    }
    join();
    failure.rethrow();
    if (!ended) {
        throw MediaError("The conversion was interrupted");
    }
    output.finish();
    // A program stream's AC-3 frames are re-packed so that no frame header is split between two
    // packets, which readers answer with repeated timestamps. A stopped conversion's file too.
    int64_t addedBytes = 0;
    if (needsDiscSoundRepack(plan)) {
        addedBytes = repackDiscSound(temp.path()).bytesAdded;
    }
    TranscodeResult result;
    result.end = reader.stoppedEarly() ? TranscodeEnd::Stopped : TranscodeEnd::Completed;
    if (reader.soundRetimed()) {
        result.notes.emplace_back("The source's sound timing is damaged: it was re-timed");
    }
    if (progress) {
        // The periodic reports stop up to half a second before the end: the final figures.
        TranscodeStats last;
        last.videoFrames = output.videoFrames();
        last.bytes = output.bytesWritten() + addedBytes;
        last.writtenUs = output.writtenUs();
        last.elapsedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        last.last = true;
        last.completed = result.end == TranscodeEnd::Completed;
        progress(last);
    }
    // Only a conversion that ran to its end replaces an older file: a stopped one's part goes to
    // a free name beside it. While the run is paused (the user asked whether to stop, or paused
    // it) the replace waits for the answer: a stop then keeps the older file too.
    bool replace = replaceExisting && result.end == TranscodeEnd::Completed;
    if (replace) {
        control.waitWhilePaused();
        replace = !control.stopped();
    }
    result.outputPath = temp.commit(replace);
    return result;
}

}  // namespace tavero::engine::ffmpeg
