/*
 * Frees FFmpeg output contexts, allocates frames and packets, and sorts FFmpeg's log lines by the
 * task they belong to. Once quietLibraries has installed the callback, a line is filtered and
 * formatted on the thread that reports it, then stored with that thread's collector, else with the
 * one its codec context is tagged with, else in the shared list. The stored lists are guarded by
 * one mutex; the last error, the quiet depth and the current collector are thread-local and need
 * no lock.
 */
#include "engine/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace tavero::engine::ffmpeg {

// Only the address of `marker` matters: it is unique in the process, so no other object's pointer
// in `opaque` can equal it.
void* markMemoryOutput() {
    static int marker;
    return &marker;
}

void OutputContextDeleter::operator()(AVFormatContext* ctx) const {
    if (!ctx) {
        return;
    }
    // A muxer with AVFMT_NOFILE does its own I/O, so `pb` is not closed for it. `oformat` must be
    // set whenever `pb` is.
    if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) {
        if (ctx->opaque != markMemoryOutput()) {
            avio_closep(&ctx->pb);
        } else {
            // A memory buffer: its contents are not needed.
            uint8_t* buffer = nullptr;
            avio_close_dyn_buf(ctx->pb, &buffer);
            av_free(buffer);
            // avio_close_dyn_buf takes the pointer by value, so the freed `pb` has to be cleared
            // here; avio_closep does that itself.
            ctx->pb = nullptr;
        }
    }
    avformat_free_context(ctx);
}

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

namespace {

// FFmpeg's messages since they were last taken, bounded: a damaged source can bring thousands.
// One mutex guards the shared list, every collector's list and the set of live collectors.
constexpr std::size_t kLibraryMessageLimit = 200;
std::mutex libraryMessagesMutex;
std::vector<std::string> libraryMessages;
std::size_t droppedLibraryMessages = 0;
std::set<const LibraryMessages*> liveCollectors;
thread_local std::string lastErrorOnThisThread;
thread_local int quietDepthOnThisThread = 0;
thread_local LibraryMessages* collectorOfThisThread = nullptr;

// The caller holds libraryMessagesMutex. Of 205 messages the first 200 are stored and `dropped`
// becomes 5; takeBounded then returns 201 entries, the last being "(5 more messages)".
void keepBounded(std::vector<std::string>& messages, std::size_t& dropped, std::string text) {
    if (messages.size() < kLibraryMessageLimit) {
        messages.push_back(std::move(text));
    } else {
        ++dropped;
    }
}

std::vector<std::string> takeBounded(std::vector<std::string>& messages, std::size_t& dropped) {
    std::vector<std::string> taken = std::move(messages);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    messages.clear();
    if (dropped > 0) {
        taken.push_back("(" + std::to_string(dropped) + " more messages)");
        dropped = 0;
    }
    return taken;
}

// The collector a codec context reporting from one of its own threads was tagged with. The
// context may be a frame thread's copy of the one opened, which carries the same `opaque`.
LibraryMessages* collectorOfCodec(void* avcl) {
    // An object passed to av_log starts with a pointer to its AVClass. Comparing it proves that
    // this is a codec context before the cast below reads `opaque`.
    if (!avcl || *static_cast<const AVClass* const*>(avcl) != avcodec_get_class()) {
        return nullptr;
    }
    return static_cast<LibraryMessages*>(static_cast<AVCodecContext*>(avcl)->opaque);
}

void collectLibraryMessage(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as severity falls, and a custom callback must filter by level itself. A
    // quiet thread returns before its last error is recorded, so takeLastLibraryError does not see
    // that error either.
    if (level > AV_LOG_WARNING || quietDepthOnThisThread > 0) {
        return;
    }
    // Remembers between calls whether the next text starts a new line and needs a prefix; per
    // thread, so that one thread's partial line does not affect another's.
    thread_local int printPrefix = 1;
    char line[1024];
    // Text longer than 1023 characters is cut to fit `line`, with its terminator.
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.empty()) {
        return;
    }
    if (level <= AV_LOG_ERROR) {
        lastErrorOnThisThread = text;
    }
    LibraryMessages* collector = collectorOfThisThread;
    if (!collector) {
        collector = collectorOfCodec(avcl);
    }
    LibraryMessages::keep(collector, std::move(text));
}

}  // namespace

// The pointer is looked up before it is dereferenced, under the lock the destructor also takes, so
// a collector found live cannot go away while the message is being added.
void LibraryMessages::keep(LibraryMessages* collector, std::string text) {
    std::lock_guard lock(libraryMessagesMutex);
    // A tag may outlive its collector: only a live one takes the message.
    if (collector && liveCollectors.count(collector) > 0) {
        keepBounded(collector->messages_, collector->dropped_, std::move(text));
    } else {
        keepBounded(libraryMessages, droppedLibraryMessages, std::move(text));
    }
}

LibraryMessages::LibraryMessages() {
    std::lock_guard lock(libraryMessagesMutex);
    liveCollectors.insert(this);
}

LibraryMessages::~LibraryMessages() {
    std::lock_guard lock(libraryMessagesMutex);
    liveCollectors.erase(this);
}

std::vector<std::string> LibraryMessages::take() {
    std::lock_guard lock(libraryMessagesMutex);
    return takeBounded(messages_, dropped_);
}

CollectLibraryMessagesOnThisThread::CollectLibraryMessagesOnThisThread(LibraryMessages* collector)
    : previous_(collectorOfThisThread) {
    collectorOfThisThread = collector;
}

CollectLibraryMessagesOnThisThread::~CollectLibraryMessagesOnThisThread() {
    // Restoring the previous collector lets scopes nest, provided they end in reverse order on the
    // thread that began them.
    collectorOfThisThread = previous_;
}

LibraryMessages* libraryMessagesOfThisThread() {
    return collectorOfThisThread;
}

void tagWithThisThreadsCollector(AVCodecContext* ctx) {
    ctx->opaque = collectorOfThisThread;
}

void quietLibraries() {
    static std::once_flag once;
    // Callers arriving at the same time wait until the callback is installed.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(collectLibraryMessage);
    });
}

std::string takeLastLibraryError() {
    std::string text = std::move(lastErrorOnThisThread);
    lastErrorOnThisThread.clear();
    // "[libopencore_amrnb @ 0x55d0c8a3c2c0] Only mono supported" -> "Only mono supported"
    if (!text.empty() && text.front() == '[') {
        const std::size_t end = text.find("] ");
        if (end != std::string::npos) {
            // For "[mp4 @ 0x1] bad", `end` is 10, so 12 characters go and "bad" remains.
            text.erase(0, end + 2);
        }
    }
    return text;
}

QuietLibrariesOnThisThread::QuietLibrariesOnThisThread() {
    // A count, not a flag: when an inner scope ends, 2 becomes 1 and the thread stays quiet until
    // the outer one ends.
    ++quietDepthOnThisThread;
}

QuietLibrariesOnThisThread::~QuietLibrariesOnThisThread() {
    --quietDepthOnThisThread;
}

std::vector<std::string> takeLibraryMessages() {
    std::lock_guard lock(libraryMessagesMutex);
    return takeBounded(libraryMessages, droppedLibraryMessages);
}

}  // namespace tavero::engine::ffmpeg
