/*
 * Opens a media file just far enough to describe its streams, then answers queries from the
 * context it keeps. LoadFile drops the earlier file, opens the new one and runs libavformat's
 * stream analysis only if the header leaves gaps. The stream queries go through stream(), which
 * turns a missing file or bad index into null, so they may be called before a load or after a
 * failed one.
 */
#include "engine/ffmpeg/probe_decoder.h"

#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/ffmpeg/source.h"

#include <utility>

namespace tavero::engine::ffmpeg {

namespace {

// How much of a file the stream analysis may read when the header alone does not tell the
// picture size, frame rate or duration. Enough for every common container; far less than the
// defaults, which decode seconds of media per file.
constexpr const char* kProbeSize = "1000000";       // bytes
constexpr const char* kAnalyzeDuration = "500000";  // microseconds

// Whether the header already answers every question the source list asks.
bool headerIsEnough(const AVFormatContext* ctx) {
    // No streams yet is not a failure: some formats reveal them only in their packets, so LoadFile
    // tests again after the analysis.
    if (ctx->nb_streams == 0 || containerDurationUs(ctx) < 0) {
        return false;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_UNKNOWN) {
            return false;
        }
        // Other streams need no size or rate here, as VideoStreamInfo reports none for them.
        if (isMovingVideo(st) && (st->codecpar->width <= 0 || st->codecpar->height <= 0 ||
                                  streamFrameRate(st).num <= 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ProbeDecoder::ProbeDecoder() {
    quietLibraries();
}

bool ProbeDecoder::LoadAVLib(const std::string&) {
    return true;
}

bool ProbeDecoder::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
    // Cleared first, so a failed load leaves no file instead of the previous one.
    file_.reset();
    lastError_.clear();
    try {
        Dictionary options;
        options.set("probesize", kProbeSize);
        options.set("analyzeduration", kAnalyzeDuration);
        InputContext file = openInput(AFileName, AFormatName, options.address());
        if (!headerIsEnough(file.get())) {
            if (const int ret = avformat_find_stream_info(file.get(), nullptr); ret < 0) {
                throw openFailure(ret, AFileName);
            }
        }
        if (file->nb_streams == 0) {
            throw MediaError(kNothingReadable + AFileName);
        }
        // Reached only after the checks above, so the queries never see a half-probed file.
        file_ = std::move(file);
        return true;
    } catch (const std::exception& e) {
        lastError_ = plainReason(e);
        return false;
    }
}

std::string ProbeDecoder::lastErrorMessage() {
    return lastError_;
}

const AVStream* ProbeDecoder::stream(int index) const {
    // With two streams, 0 and 1 pass, while -1 and 2 give null. The pointer is valid only until
    // the next LoadFile.
    if (!file_ || index < 0 || static_cast<unsigned>(index) >= file_->nb_streams) {
        return nullptr;
    }
    return file_->streams[index];
}

int ProbeDecoder::StreamCount() {
    return file_ ? static_cast<int>(file_->nb_streams) : 0;
}

bool ProbeDecoder::IsVideoStream(int AStreamIndex) {
    const AVStream* st = stream(AStreamIndex);
    return st && isMovingVideo(st);
}

bool ProbeDecoder::VideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) {
    // Reset before the checks, so a false return leaves no values from an earlier stream.
    AInfo = TVideoStreamInfo{};
    const AVStream* st = stream(AStreamIndex);
    if (!st || !isMovingVideo(st)) {
        return false;
    }
    AInfo.Width = st->codecpar->width;
    AInfo.Height = st->codecpar->height;
    // A 1920x1080 stream shown on its side is reported as 1080x1920.
    if (uprightTurn(st).swapsAxes) {
        std::swap(AInfo.Width, AInfo.Height);  // the size as shown
    }
    const AVRational rate = streamFrameRate(st);
    AInfo.FrameRate = TRational{rate.num, rate.den};
    return true;
}

TFileStreamInfo ProbeDecoder::FileStreamInfo() {
    TFileStreamInfo info;
    // With no file, the struct's default duration stands.
    if (file_) {
        info.Duration = containerDurationUs(file_.get());
    }
    return info;
}

}  // namespace tavero::engine::ffmpeg
