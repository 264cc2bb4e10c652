#include "engine/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>
#include <new>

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

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

int check(int code, const std::string& what) {
    if (code < 0) {
        throw MediaError(what + ": " + errorText(code));
    }
    return code;
}

void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace tavero::engine::ffmpeg
