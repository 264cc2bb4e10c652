// What the device of each device profile plays: for H.264 and for MPEG-4 Part 2, the profile,
// the level, the largest picture and the highest video bitrate its maker publishes. One row per
// device profile, as data; the conversion (convert/) fits a row's codec settings to it.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace tavero::profiles {

// A device's limits for one codec.
struct CodecLimits {
    // H.264: the H.264 encoder's profile name ("baseline", "main", "high"). MPEG-4 Part 2 is
    // always written in the Simple Profile and leaves this empty.
    const char* profile = "";
    // The level signalled in the stream: "3.0", "3.1" ... for H.264; for MPEG-4 Part 2 the
    // level of the Simple Profile as its stream header codes it ("3"; "4" is level 4a).
    const char* level = "";
    // The largest picture the device plays, each side on its own.
    int maxWidth = 0;
    int maxHeight = 0;
    // The highest video bitrate in bit/s; also the encoder's VBV maximum rate.
    int maxBitrate = 0;
    // The encoder's VBV buffer size in bits.
    int bufferSize = 0;
    // The reference frames H.264 may use; 0 leaves them to the level.
    int referenceFrames = 0;
};

struct DeviceLimits {
    const char* profile;  // the profile's ComboText
    const char* device;   // the device as a note names it ("The iPod plays ...")
    std::optional<CodecLimits> h264;
    std::optional<CodecLimits> mpeg4;  // MPEG-4 Part 2
    // A sound encoder (as the conversion names it, "ac3") that the profile's panel offers but
    // whose sound the device does not play; nullptr for none.
    const char* unplayedAudio = nullptr;
};

inline constexpr int kDeviceProfileCount = 12;
extern const std::array<DeviceLimits, kDeviceProfileCount> kDeviceLimitsTable;

// The row of the profile whose ComboText is `profileText`, or nullptr for a profile that is not
// made for one device.
const DeviceLimits* findDeviceLimits(const std::string& profileText);

}  // namespace tavero::profiles
