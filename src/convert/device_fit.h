// Fitting the settings of a device profile to what its device plays (profiles/device_limits.h):
// the picture size and the video bitrate are brought within the device's limits, and the video
// encoder is told the profile, the level and the VBV buffer the device expects.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace tavero::convert {

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The picture of `picture`'s shape that fits within maxWidth x maxHeight: both sides scaled by
// the same factor, each rounded to the nearest even number and never past its limit. A picture
// that already fits comes back as it is.
PictureSize fitWithin(PictureSize picture, int maxWidth, int maxHeight);

// A chosen value above the device's limit and the value that takes its place.
struct DeviceFit {
    std::string limit;   // what the device plays: "The iPod plays pictures up to 640x480"
    std::string chosen;  // "1280x720"
    std::string used;    // "640x360"
};

// The row's note on a value a conversion fitted: "<limit>: <used> is used instead of <chosen>".
std::string fitNote(const DeviceFit& fit);
// What a choice in the panel will come to: "<limit>: <used> will be used".
std::string fitNotice(const DeviceFit& fit);

// Brings the FrameSize and the VideoBitrate of `options` within the limits the device of the
// profile whose ComboText is `profileText` sets for the video encoder the record names (see
// applyDeviceLimits), and returns each value it changed, the picture before the bitrate. A
// FrameSize that is not "<width>x<height>" is not judged. Nothing else of the record changes.
std::vector<DeviceFit> fitToDevice(const std::string& profileText, engine::TOutputOptions& options);

// Lays the device limits of the profile whose ComboText is `profileText` over `options`, for
// the video encoder the record names (the H.264 limits for libx264, the MPEG-4 Part 2 limits
// for mpeg4): a larger FrameSize is fitted within the device's, a higher VideoBitrate comes
// down to the device's, and lines for the encoder's profile, level, B-frames and VBV buffer
// are appended to ExtOptions. Returns the fitNote of each chosen value fitToDevice changed ("The
// iPod plays pictures up to 640x480: 640x480 is used instead of 1280x720"), and a sentence for a
// sound encoder the device does not play, which is kept as chosen. A profile made for no
// particular device, a record without video or an encoder without limits is left as it is.
std::vector<std::string> applyDeviceLimits(const std::string& profileText,
                                           engine::TOutputOptions& options);

}  // namespace tavero::convert
