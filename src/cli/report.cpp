#include "cli/report.h"

#include <cstdio>

namespace tavero::cli {

namespace {

using window::TComboBox;
using window::TForm1;

struct NamedCombo {
    const char* name;
    TComboBox TForm1::*combo;
};

constexpr NamedCombo kPanelCombos[] = {
    {"ComboVideoCodec", &TForm1::ComboVideoCodec},
    {"ComboVideoSize", &TForm1::ComboVideoSize},
    {"ComboVideoBitrate", &TForm1::ComboVideoBitrate},
    {"ComboVideoFramerate", &TForm1::ComboVideoFramerate},
    {"ComboAudioCodec", &TForm1::ComboAudioCodec},
    {"ComboAudioBitrate", &TForm1::ComboAudioBitrate},
    {"ComboSamplingRate", &TForm1::ComboSamplingRate},
    {"ComboAudioChannels", &TForm1::ComboAudioChannels},
    {"ComboAspectRatio", &TForm1::ComboAspectRatio},
    {"ComboLetterBox", &TForm1::ComboLetterBox},
};

std::string comboJson(const TComboBox& combo) {
    std::string json = "{\"items\": [";
    for (std::size_t i = 0; i < combo.items().size(); ++i) {
        json += (i ? ", " : "") + jsonString(combo.items()[i]);
    }
    json += "], \"index\": " + std::to_string(combo.itemIndex());
    json += ", \"text\": " + jsonString(combo.text()) + "}";
    return json;
}

}  // namespace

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

std::string escapeField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string reportLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) {
            line += '\t';
        }
        first = false;
        line += escapeField(field);
    }
    return line + "\n";
}

std::string endedRowJson(const EndedRow& row) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    return "{\"status\": " + jsonString(row.status) + ", \"source\": " + jsonString(row.source) +
           ", \"output\": " + jsonString(row.output) + ", \"reason\": " + jsonString(row.reason) +
           ", \"seconds\": " + seconds + "}\n";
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

std::string formatList(const TForm1& form) {
    std::string text;
    for (const std::string& entry : form.ComboOutputFormat.items()) {
        text += entry + "\n";
    }
    return text;
}

std::string panelJson(const TForm1& form) {
    std::string json = "{\n";
    const std::size_t count = std::size(kPanelCombos);
    for (std::size_t i = 0; i < count; ++i) {
        json += "  " + jsonString(kPanelCombos[i].name) + ": " +
                comboJson(form.*(kPanelCombos[i].combo)) + (i + 1 < count ? ",\n" : "\n");
    }
    return json + "}\n";
}

std::string rowLines(const TForm1& form) {
    std::string text;
    for (const window::TListItem& row : form.ListView1.items()) {
        text += row.caption;
        for (const std::string& cell : row.subItems) {
            text += "\t" + cell;
        }
        text += "\n";
    }
    return text;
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
        {"ReplaceExisting", o.ReplaceExisting ? "true" : "false"},
    };
    std::string json = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        json += pad + "  " + jsonString(fields[i].first) + ": " + fields[i].second +
                (i + 1 < fields.size() ? ",\n" : "\n");
    }
    return json + pad + "}";
}

std::string preparedRowsJson(const std::vector<PreparedRow>& rows) {
    if (rows.empty()) {
        return "[]\n";
    }
    std::string json = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PreparedRow& row = rows[i];
        json += "  {\n";
        json += "    \"source\": " + jsonString(row.source) + ",\n";
        json += "    \"output\": " + jsonString(row.output) + ",\n";
        if (row.prepared) {
            json += "    \"options\": " + optionsJson(row.options, 4) + "\n";
        } else {
            json += "    \"status\": " + jsonString(row.status) + "\n";
        }
        json += (i + 1 < rows.size()) ? "  },\n" : "  }\n";
    }
    return json + "]\n";
}

}  // namespace tavero::cli
