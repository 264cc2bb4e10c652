#include "engine/ffmpeg/media_error.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cctype>

namespace tavero::engine::ffmpeg {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

std::string errorWords(int code) {
    std::string text = errorText(code);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

int check(int code, const std::string& what) {
    if (code < 0) {
        throw MediaError(what + ": " + errorText(code), code);
    }
    return code;
}

}  // namespace tavero::engine::ffmpeg
