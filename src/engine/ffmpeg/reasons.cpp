/*
 * Turns exceptions and AVERROR codes into sentences a user can act on. For the output side,
 * failureReason takes the system error out of a MediaError raised while creating or writing the
 * output and words it around the folder, and leaves everything else to plainReason. For the source
 * side, openFailure throws nothing itself: it packs the sentence from openFailureReason together
 * with FFmpeg's text into a MediaError, and failureDetail later gets that text back for the log.
 */
#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <new>

#include "base/helpers.h"
#include "engine/ffmpeg/av_handles.h"

namespace tavero::engine::ffmpeg {

namespace {

std::string folderOf(const std::string& path) {
    const std::filesystem::path p(path);
    // A bare name such as "film.mp4" has an empty parent path, which would leave a hole in the
    // sentence, so the current folder stands in.
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

}  // namespace

std::string plainReason(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return kOutOfMemoryReason;
    }
    return error.what();
}

std::string failureReason(const std::exception& error, const std::string& outputPath) {
    const auto* media = dynamic_cast<const MediaError*>(&error);
    if (media == nullptr || media->output() == MediaError::Output::NotConcerned ||
        media->code() >= 0) {
        return plainReason(error);
    }
    const bool creating = media->output() == MediaError::Output::Creating;
    const std::string folder = folderOf(outputPath);
    // AVUNERROR turns the negated code back into an errno: AVERROR(ENOSPC) becomes ENOSPC again.
    // FFmpeg's own tags match none of these cases and end in plainReason.
    switch (AVUNERROR(media->code())) {
        case ENOSPC:
            return "No space left on the device holding " + folder;
        case EDQUOT:
            return "The disk quota on the device holding " + folder + " is used up";
        case EFBIG:
            return "The output grew past the largest file allowed in " + folder;
        case EROFS:
            return "Cannot write into " + folder + ": the device is read-only";
        case EIO:
            return "The device holding " + folder + " reported an input/output error";
        case EACCES:
        case EPERM:
            // Once the output is being written its file is already open, so a permission code then
            // says nothing sure about the folder.
            if (creating) {
                return "Cannot write into " + folder + ": permission denied";
            }
            break;
        case ENAMETOOLONG:
            if (creating) {
                return "The name of the output is too long for " + folder + ": " + outputPath;
            }
            break;
        case ENOENT:
        case ENOTDIR:
            if (creating) {
                return "The output folder " + folder + " does not exist any more";
            }
            break;
        default:
            break;
    }
    return plainReason(error);
}

std::string failureDetail(const std::exception& error) {
    const auto* media = dynamic_cast<const MediaError*>(&error);
    return media != nullptr ? media->detail() : std::string();
}

namespace {

// Whether the calling thread may open `path` for reading, as the system decides.
bool mayRead(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path name a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Other failures, such as a file gone meanwhile, do not count as a refusal, so the caller
        // does not blame permissions for them.
        return errno != EACCES && errno != EPERM;
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string openFailureReason(int code, const std::string& path) {
    switch (code < 0 ? AVUNERROR(code) : 0) {
        case ENOENT:
            return "The file " + path + " does not exist";
        case EACCES:
        case EPERM:
            if (!mayRead(path)) {
                return "Cannot read " + path + ": permission denied";
            }
            break;  // the reader's own refusal of the data
        case ENOMEM:
            return kOutOfMemoryReason;
        default:
            break;
    }
    // An FFmpeg tag rather than an errno, hence tested outside the switch.
    if (code == AVERROR_INVALIDDATA) {
        return kNothingReadable + path;
    }
    return "Cannot read " + path + ": " + plainCause(code, Side::Source);
}

MediaError openFailure(int code, const std::string& path) {
    return MediaError(openFailureReason(code, path), code,
                      "Cannot read " + path + ": " + errorText(code));
}

std::string encoderLabel(const AVCodec* encoder) {
    if (encoder == nullptr) {
        return "";
    }
    // Named after the codec, not the implementation: libmp3lame gives "MP3", libx264 "H264".
    return base::upper(avcodec_get_name(encoder->id));
}

}  // namespace tavero::engine::ffmpeg
