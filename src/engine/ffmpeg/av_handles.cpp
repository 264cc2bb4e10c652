#include "engine/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>
#include <new>
#include <vector>

namespace tavero::engine::ffmpeg {

void* markMemoryOutput() {
    static int marker;
    return &marker;
}

void OutputContextDeleter::operator()(AVFormatContext* ctx) const {
    if (!ctx) {
        return;
    }
    if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) {
        if (ctx->opaque != markMemoryOutput()) {
            avio_closep(&ctx->pb);
        } else {
            // A memory buffer: its contents are not needed.
            uint8_t* buffer = nullptr;
            avio_close_dyn_buf(ctx->pb, &buffer);
            av_free(buffer);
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
constexpr std::size_t kLibraryMessageLimit = 200;
std::mutex libraryMessagesMutex;
std::vector<std::string> libraryMessages;
std::size_t droppedLibraryMessages = 0;
thread_local std::string lastErrorOnThisThread;
thread_local int quietDepthOnThisThread = 0;

void collectLibraryMessage(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || quietDepthOnThisThread > 0) {
        return;
    }
    thread_local int printPrefix = 1;
    char line[1024];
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
    std::lock_guard lock(libraryMessagesMutex);
    if (libraryMessages.size() < kLibraryMessageLimit) {
        libraryMessages.push_back(std::move(text));
    } else {
        ++droppedLibraryMessages;
    }
}

}  // namespace

void quietLibraries() {
    static std::once_flag once;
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
            text.erase(0, end + 2);
        }
    }
    return text;
}

QuietLibrariesOnThisThread::QuietLibrariesOnThisThread() {
    ++quietDepthOnThisThread;
}

QuietLibrariesOnThisThread::~QuietLibrariesOnThisThread() {
    --quietDepthOnThisThread;
}

std::vector<std::string> takeLibraryMessages() {
    std::lock_guard lock(libraryMessagesMutex);
    std::vector<std::string> taken = std::move(libraryMessages);
    libraryMessages.clear();
    if (droppedLibraryMessages > 0) {
        taken.push_back("(" + std::to_string(droppedLibraryMessages) + " more messages)");
        droppedLibraryMessages = 0;
    }
    return taken;
}

}  // namespace tavero::engine::ffmpeg
