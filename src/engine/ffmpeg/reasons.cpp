#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <new>

#include "engine/ffmpeg/av_handles.h"

namespace tavero::engine::ffmpeg {

namespace {

std::string folderOf(const std::string& path) {
    const std::filesystem::path p(path);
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
    const int code = media != nullptr ? media->code() : 0;
    const std::string folder = folderOf(outputPath);
    switch (code < 0 ? AVUNERROR(code) : 0) {
        case ENOSPC:
            return "No space left on the device holding " + folder;
        case EDQUOT:
            return "The disk quota on the device holding " + folder + " is used up";
        case EFBIG:
            return "The output grew past the largest file allowed in " + folder;
        case EACCES:
        case EPERM:
            return "Cannot write into " + folder + ": permission denied";
        case EROFS:
            return "Cannot write into " + folder + ": the device is read-only";
        case ENAMETOOLONG:
            return "The name of the output is too long for " + folder + ": " + outputPath;
        case ENOENT:
        case ENOTDIR:
            return "The output folder " + folder + " does not exist any more";
        case EIO:
            return "The device holding " + folder + " reported an input/output error";
        default:
            return plainReason(error);
    }
}

std::string openFailureReason(int code, const std::string& path) {
    switch (code < 0 ? AVUNERROR(code) : 0) {
        case ENOENT:
            return "The file " + path + " does not exist";
        case EACCES:
        case EPERM:
            return "Cannot read " + path + ": permission denied";
        default:
            break;
    }
    if (code == AVERROR_INVALIDDATA) {
        return kNothingReadable + path;
    }
    return "Cannot read " + path + ": " + errorWords(code);
}

std::string encoderLabel(const AVCodec* encoder) {
    if (encoder == nullptr) {
        return "";
    }
    std::string name = avcodec_get_name(encoder->id);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

}  // namespace tavero::engine::ffmpeg
