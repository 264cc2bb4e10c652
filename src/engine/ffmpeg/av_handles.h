// Owning handles for FFmpeg's objects: each is a unique_ptr with the matching free function, so
// every early return and every exception releases what was allocated. makeFrame and makePacket
// throw std::bad_alloc when nothing can be allocated; failures are thrown as media_error.h says.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg/media_error.h"

namespace tavero::engine::ffmpeg {

struct InputContextDeleter {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// An output context together with the I/O it writes to: a file opened with avio_open2, or a
// memory buffer from avio_open_dyn_buf (used to try a muxer's header without touching a disk),
// which is marked by setting the context's `opaque` to markMemoryOutput().
void* markMemoryOutput();
struct OutputContextDeleter {
    void operator()(AVFormatContext* ctx) const;
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// An AVDictionary owned for the length of a scope.
class Dictionary {
  public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&dict_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    void set(const std::string& key, const std::string& value) {
        av_dict_set(&dict_, key.c_str(), value.c_str(), 0);
    }
    AVDictionary** address() { return &dict_; }

  private:
    AVDictionary* dict_ = nullptr;
};

Frame makeFrame();
Packet makePacket();

// FFmpeg's own messages, once per process: none is printed; those at warning level and above
// are kept for the log of the task they came with (the first of them, up to a bound).
void quietLibraries();
// Returns the kept messages that came from threads of no task (see LibraryMessages) and forgets
// them. Any thread.
std::vector<std::string> takeLibraryMessages();

// The libraries' messages of one task, kept apart from those of tasks running at the same time.
// A message goes to the collector of the thread that reports it
// (CollectLibraryMessagesOnThisThread) or, from a codec's own threads, to the collector its codec
// context was tagged with (tagWithThisThreadsCollector); any other goes to the shared list of
// takeLibraryMessages. The members may be called from any thread.
class LibraryMessages {
  public:
    LibraryMessages();
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;
    // Returns the messages kept so far and forgets them.
    std::vector<std::string> take();
    // Keeps `text` in `collector`, or in the shared list when it is null or no longer lives.
    static void keep(LibraryMessages* collector, std::string text);

  private:
    std::vector<std::string> messages_;
    std::size_t dropped_ = 0;
};

// While one lives, the libraries' messages from the calling thread go to `collector` (which must
// outlive it). Set at the start of each thread of a task.
class CollectLibraryMessagesOnThisThread {
  public:
    explicit CollectLibraryMessagesOnThisThread(LibraryMessages* collector);
    ~CollectLibraryMessagesOnThisThread();
    CollectLibraryMessagesOnThisThread(const CollectLibraryMessagesOnThisThread&) = delete;
    CollectLibraryMessagesOnThisThread& operator=(const CollectLibraryMessagesOnThisThread&) =
        delete;

  private:
    LibraryMessages* previous_;
};

// The collector of the calling thread; null on a thread of no task.
LibraryMessages* libraryMessagesOfThisThread();
// Sends the messages of `ctx`'s own threads (frame and slice threads, an external library's
// threads) to the calling thread's collector. Uses the context's `opaque`; call before opening
// it. A message that comes after the collector is gone goes to the shared list.
void tagWithThisThreadsCollector(AVCodecContext* ctx);
// The last error the libraries reported on the calling thread since this was last called,
// without the name of the part that reported it ("Only mono supported"); empty for none.
std::string takeLastLibraryError();

// While one lives, the libraries' messages from the calling thread are dropped: for attempts
// whose refusal is expected and handled by the caller (an option tried on every component, of
// which only some take it).
class QuietLibrariesOnThisThread {
  public:
    QuietLibrariesOnThisThread();
    ~QuietLibrariesOnThisThread();
    QuietLibrariesOnThisThread(const QuietLibrariesOnThisThread&) = delete;
    QuietLibrariesOnThisThread& operator=(const QuietLibrariesOnThisThread&) = delete;
};

}  // namespace tavero::engine::ffmpeg
