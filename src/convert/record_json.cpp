#include "convert/record_json.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace tavero::convert {

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (char c : text) {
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
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    json += escaped;
                } else {
                    json += c;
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
    const std::string pad(static_cast<std::size_t>(indent), ' ');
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
    };
    std::string json = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        json += pad + "  " + jsonString(fields[i].first) + ": " + fields[i].second +
                (i + 1 < fields.size() ? ",\n" : "\n");
    }
    return json + pad + "}";
}

}  // namespace tavero::convert
