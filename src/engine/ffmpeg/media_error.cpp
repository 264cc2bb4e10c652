/*
 * Turns FFmpeg's negative return codes into MediaError with a sentence a user can read. Calls are
 * wrapped in check, which passes success through and otherwise joins the caller's subject to the
 * words plainCause picks for the code and the side it arose on. FFmpeg's own text from errorText
 * goes into the detail, and reaches the message only where plainCause has nothing plainer. Running
 * out of memory is sorted out before plainCause is asked.
 */
#include "engine/ffmpeg/media_error.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cctype>

#include "engine/ffmpeg/reasons.h"

namespace tavero::engine::ffmpeg {

std::string errorText(int code) {
    // av_strerror writes a generic text for a code it does not know, so its result is not needed.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

std::string errorWords(int code) {
    std::string text = errorText(code);
    if (!text.empty()) {
        // The cast matters because tolower is undefined for a negative char. Only the first letter
        // changes.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Each group of cases shares one sentence, and where the side matters the source's wording comes
// first. A new sentence must read on after "subject: ", so it starts in lower case and has no full
// stop.
std::string plainCause(int code, Side side) {
    const bool source = side == Side::Source;
    switch (code) {
        case AVERROR_PATCHWELCOME:
        case AVERROR(ENOSYS):
            return source ? "it uses a feature that the installed media libraries cannot read yet"
                          : "these settings need a feature that the installed media libraries "
                            "do not have yet";
        case AVERROR_EXPERIMENTAL:
            return source ? "only an experimental decoder reads it, and those are not used"
                          : "an experimental encoder would be needed, and those are not used";
        case AVERROR_DECODER_NOT_FOUND:
            return "no decoder for it is installed";
        case AVERROR_DEMUXER_NOT_FOUND:
            return "no reader for its kind of file is installed";
        case AVERROR_ENCODER_NOT_FOUND:
            return "the encoder is not installed";
        case AVERROR_MUXER_NOT_FOUND:
            return "the container is not installed";
        case AVERROR_BSF_NOT_FOUND:
        case AVERROR_FILTER_NOT_FOUND:
        case AVERROR_PROTOCOL_NOT_FOUND:
        case AVERROR_STREAM_NOT_FOUND:
            return "a part of the media libraries that it needs is not installed";
        case AVERROR_OPTION_NOT_FOUND:
            return "a setting is not known";
        case AVERROR_BUG:
        case AVERROR_BUG2:
        case AVERROR_BUFFER_TOO_SMALL:
            return "the media libraries met an error of their own";
        case AVERROR_EXTERNAL:
        case AVERROR_UNKNOWN:
            return source ? "the library that decodes it failed on it"
                          : "an external library failed";
        case AVERROR_EOF:
            return source ? "it ends too early (it is cut short or damaged)"
                          : "the data ended too early";
        case AVERROR(EIO):
            if (source) {
                return "it is damaged, or the device holding it failed to read it";
            }
            // On the output side the system's own words say more, so this falls through to
            // errorWords at the end.
            break;
        case AVERROR_INVALIDDATA:
        case AVERROR(EINVAL):
        case AVERROR(ERANGE):
        case AVERROR(EPERM):  // also the plain -1 of many a library function
            return source ? "it is damaged" : "the settings or the data were refused";
        default:
            break;
    }
    // A reader or decoder that gives up on the data for any other reason finds it damaged too.
    return source ? "it is damaged" : errorWords(code);
}

int check(int code, const std::string& what, const std::string& subject, Side side,
          MediaError::Output output) {
    // Zero and positive results are returned unchanged, so a call that gives a count or an index
    // can be wrapped directly.
    if (code >= 0) {
        return code;
    }
    const std::string detail = what + ": " + errorText(code);
    if (code == AVERROR(ENOMEM)) {
        throw MediaError(kOutOfMemoryReason, code, detail, output);
    }
    // With the subject "Writing the cover picture into the MP3 container failed" and
    // AVERROR(EINVAL) on the output side, the message ends in ": the settings or the data were
    // refused", while the detail ends in ": Invalid argument".
    throw MediaError(subject + ": " + plainCause(code, side), code, detail, output);
}

int check(int code, const std::string& what) {
    return check(code, what, "The conversion failed", Side::Output);
}

}  // namespace tavero::engine::ffmpeg
