// The name a parameterised test takes from a profile's drop-down text.
#pragma once

#include <cctype>
#include <string>

namespace tavero::testing {

// The letters and digits before the "(*.ext)" part: "MP4 - MPEG4 Video (*.mp4)" gives
// "MP4MPEG4Video".
inline std::string profileTestName(const std::string& profile) {
    std::string name;
    for (const char c : profile) {
        if (c == '(') {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return name;
}

}  // namespace tavero::testing
