/*
 * Builds the JSON text of an output options record. optionsJson first turns each field into a name
 * and a finished JSON value, with strings going through jsonString and enum values through the two
 * name functions, and then joins the pairs. Nothing is kept between calls, and the order of the
 * list is the order of the output.
 */
#include "convert/record_json.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/helpers.h"

namespace tavero::convert {

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // More than 1 is a whole multi-byte character, copied unchanged; 0 marks a byte that
        // belongs to no valid sequence.
        const std::size_t length = base::utf8SequenceLength(text, at);
        if (length > 1) {
            json.append(text, at, length);
            at += length;
            continue;
        }
        // From here exactly one byte is consumed, so a broken sequence costs only its bad byte and
        // reading resumes at the next one.
        ++at;
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default: {
                // Plain char may be signed: without the cast, byte 0xff could become -1 and spoil
                // both the comparison with 0x20 and the sum below.
                const auto byte = static_cast<unsigned char>(c);
                // Control characters and DEL are escaped so that none reaches a terminal. A byte
                // that is not UTF-8 text (a file name may hold one) reads as U+DC00 plus the byte,
                // as Python's "surrogateescape" reads such a name: the JSON stays text and the
                // name's bytes can be had back.
                if (length == 0 || byte < 0x20 || byte == 0x7f) {
                    // An escape is six characters, a backslash, "u" and four digits, plus the
                    // closing zero, so it fits.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                  length == 0 ? 0xdc00u + byte : unsigned{byte});
                    json += escaped;
                } else {
                    json += c;
                }
            }
        }
    }
    return json + "\"";
}

const char* targetTypeName(engine::TOptionTargetType type) {
    switch (type) {
        case engine::ttIgnore:
            return "ttIgnore";
        case engine::ttVCD:
            return "ttVCD";
        case engine::ttSVCD:
            return "ttSVCD";
        case engine::ttDVD:
            return "ttDVD";
    }
    // Reached only by a value outside the enumerators, so the caller still gets a usable name and
    // no null pointer.
    return "ttIgnore";
}

const char* normTypeName(engine::TOptionNormType type) {
    switch (type) {
        case engine::ntAuto:
            return "ntAuto";
        case engine::ntPAL:
            return "ntPAL";
        case engine::ntNTSC:
            return "ntNTSC";
    }
    return "ntAuto";
}

std::string optionsJson(const engine::TOutputOptions& o, int indent) {
    // The indent must not be negative: the cast would turn -1 into an enormous length.
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    // The second part is put into the output as it stands, so it must already be valid JSON: text
    // quoted and escaped by jsonString, numbers and true or false bare.
    std::vector<std::pair<const char*, std::string>> fields{
        {"FileFormat", jsonString(o.FileFormat)},
        {"VideoCodec", jsonString(o.VideoCodec)},
        {"AudioCodec", jsonString(o.AudioCodec)},
        {"VideoBitrate", std::to_string(o.VideoBitrate)},
        {"AudioBitrate", std::to_string(o.AudioBitrate)},
        {"AudioSampleRate", std::to_string(o.AudioSampleRate)},
        {"AudioChannels", std::to_string(o.AudioChannels)},
        {"AudioVolume", std::to_string(o.AudioVolume)},
        {"FrameRate", jsonString(o.FrameRate)},
        {"FrameSize", jsonString(o.FrameSize)},
        {"FrameAspectRatio", jsonString(o.FrameAspectRatio)},
        {"VideoTag", jsonString(o.VideoTag)},
        {"VideoFilters", jsonString(o.VideoFilters)},
        {"DisableVideo", o.DisableVideo ? "true" : "false"},
        {"DisableAudio", o.DisableAudio ? "true" : "false"},
        {"ExtOptions", jsonString(o.ExtOptions)},
        {"TargetType", jsonString(targetTypeName(o.TargetType))},
        {"NormType", jsonString(normTypeName(o.NormType))},
        {"NormDefault", jsonString(normTypeName(o.NormDefault))},
        {"TimeStart", std::to_string(o.TimeStart)},
        {"TimeLength", std::to_string(o.TimeLength)},
        {"ReplaceExisting", o.replaceExisting ? "true" : "false"},
        {"SingleSoundTrack", o.singleSoundTrack ? "true" : "false"},
    };
    // Only when asked for: the record reads as before for everyone else.
    if (o.keepSourceDate) {
        // A reader has to take a missing key as false, here and for the next field.
        fields.emplace_back("KeepSourceDate", "true");
    }
    if (o.copyFittingStreams) {
        fields.emplace_back("CopyFittingStreams", "true");
    }
    std::string json = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // JSON allows no comma after the last field, and the two optional ones may or may not be
        // there, so the comma depends on the position in the finished list.
        json += pad + "  " + jsonString(fields[i].first) + ": " + fields[i].second +
                (i + 1 < fields.size() ? ",\n" : "\n");
    }
    // The opening brace carries no padding, so the object can follow a key on the same line; with
    // an indent of 2 the fields stand at 4 blanks and the closing brace at 2.
    return json + pad + "}";
}

}  // namespace tavero::convert
