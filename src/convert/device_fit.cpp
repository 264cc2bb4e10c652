#include "convert/device_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/helpers.h"
#include "profiles/device_limits.h"

namespace tavero::convert {

namespace {

// "640x480" as numbers; nullopt for anything else.
std::optional<PictureSize> parseSize(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    PictureSize size;
    const char* end = text.data() + text.size();
    const auto [widthEnd, widthError] = std::from_chars(text.data(), text.data() + x, size.width);
    const auto [heightEnd, heightError] = std::from_chars(text.data() + x + 1, end, size.height);
    if (widthError != std::errc() || widthEnd != text.data() + x || heightError != std::errc() ||
        heightEnd != end || size.width <= 0 || size.height <= 0) {
        return std::nullopt;
    }
    return size;
}

std::string sizeText(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string kbps(int bitsPerSecond) {
    return std::to_string(bitsPerSecond / 1000) + " Kbps";
}

std::string line(const std::string& name, const std::string& value) {
    return name + "=" + value + "\r\n";
}

// One side scaled: the nearest even number, at least 2 and not past `limit`.
int scaledSide(int side, double factor, int limit) {
    int scaled = 2 * static_cast<int>(std::lround(side * factor / 2));
    if (scaled > limit) {
        scaled = limit - limit % 2;
    }
    return std::max(scaled, 2);
}

// The device's limits for the video encoder `options` names; nullptr for a record without video
// or an encoder the device has none for.
const profiles::CodecLimits* videoLimits(const profiles::DeviceLimits& device,
                                         const engine::TOutputOptions& options) {
    if (options.DisableVideo) {
        return nullptr;
    }
    const std::optional<profiles::CodecLimits>* row = nullptr;
    if (options.VideoCodec == "libx264") {
        row = &device.h264;
    } else if (options.VideoCodec == "mpeg4") {
        row = &device.mpeg4;
    }
    return row != nullptr && row->has_value() ? &row->value() : nullptr;
}

std::vector<DeviceFit> fitVideo(const profiles::DeviceLimits& device,
                                const profiles::CodecLimits& limits,
                                engine::TOutputOptions& options) {
    std::vector<DeviceFit> fits;
    const std::string deviceName = device.device;
    if (const std::optional<PictureSize> asked = parseSize(options.FrameSize)) {
        const PictureSize fitted = fitWithin(*asked, limits.maxWidth, limits.maxHeight);
        if (fitted != *asked) {
            options.FrameSize = sizeText(fitted);
            fits.push_back({"The " + deviceName + " plays pictures up to " +
                                sizeText({limits.maxWidth, limits.maxHeight}),
                            sizeText(*asked), options.FrameSize});
        }
    }
    if (options.VideoBitrate > limits.maxBitrate) {
        const bool h264 = options.VideoCodec == "libx264";
        fits.push_back({"The " + deviceName + " plays " + (h264 ? "H.264" : "MPEG-4") +
                            " video up to " + kbps(limits.maxBitrate),
                        kbps(options.VideoBitrate), kbps(limits.maxBitrate)});
        options.VideoBitrate = limits.maxBitrate;
    }
    return fits;
}

}  // namespace

PictureSize fitWithin(PictureSize picture, int maxWidth, int maxHeight) {
    if (picture.width <= maxWidth && picture.height <= maxHeight) {
        return picture;
    }
    const double factor = std::min(static_cast<double>(maxWidth) / picture.width,
                                   static_cast<double>(maxHeight) / picture.height);
    return {scaledSide(picture.width, factor, maxWidth),
            scaledSide(picture.height, factor, maxHeight)};
}

std::string fitNote(const DeviceFit& fit) {
    return fit.limit + ": " + fit.used + " is used instead of " + fit.chosen;
}

std::string fitNotice(const DeviceFit& fit) {
    return fit.limit + ": " + fit.used + " will be used";
}

std::vector<DeviceFit> fitToDevice(const std::string& profileText,
                                   engine::TOutputOptions& options) {
    const profiles::DeviceLimits* device = profiles::findDeviceLimits(profileText);
    const profiles::CodecLimits* limits = device ? videoLimits(*device, options) : nullptr;
    return limits ? fitVideo(*device, *limits, options) : std::vector<DeviceFit>{};
}

std::vector<std::string> applyDeviceLimits(const std::string& profileText,
                                           engine::TOutputOptions& options) {
    const profiles::DeviceLimits* device = profiles::findDeviceLimits(profileText);
    if (device == nullptr) {
        return {};
    }
    std::vector<std::string> notes;
    // The user's choice stands; the note says the device will not play it.
    if (device->unplayedAudio != nullptr && options.AudioCodec == device->unplayedAudio) {
        notes.push_back(std::string("The ") + device->device + " does not play " +
                        base::upper(device->unplayedAudio) +
                        " sound: choose mpeg4aac for sound it plays");
    }
    const profiles::CodecLimits* limits = videoLimits(*device, options);
    if (limits == nullptr) {
        return notes;
    }
    for (const DeviceFit& fit : fitVideo(*device, *limits, options)) {
        notes.push_back(fitNote(fit));
    }
    const bool h264 = options.VideoCodec == "libx264";
    const bool mpeg4 = options.VideoCodec == "mpeg4";

    // Each line reaches every component that knows its name. The audio encoders of the device
    // profiles know "level", "maxrate", "bufsize", "refs", "bf" and "flags" as well, and their
    // output does not depend on them; they refuse the H.264 profile names. The MPEG-4 profile
    // is left to the encoder, which writes the Simple Profile when it has neither B-frames nor
    // quarter-pel motion (it has no global motion compensation at all): a generic "profile"
    // would reach the AAC encoder too, where 0 means its Main profile.
    std::string lines;
    if (h264) {
        lines += line("profile", limits->profile);
    }
    lines += line("level", limits->level);
    if (h264 && limits->referenceFrames > 0) {
        lines += line("refs", std::to_string(limits->referenceFrames));
    }
    if (mpeg4) {
        lines += line("bf", "0");
        lines += line("flags", "-qpel");
    }
    lines += line("maxrate", std::to_string(limits->maxBitrate));
    lines += line("bufsize", std::to_string(limits->bufferSize));
    options.ExtOptions += lines;
    return notes;
}

}  // namespace tavero::convert
