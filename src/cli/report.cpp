#include "cli/report.h"

#include "convert/record_json.h"

#include <cstdio>

namespace tavero::cli {

using convert::jsonString;
using convert::optionsJson;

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

// Appends `c`, or \xNN for a control character or DEL, which would drive the terminal.
void appendShown(std::string& out, char c) {
    if (const auto byte = static_cast<unsigned char>(c); byte < 0x20 || byte == 0x7f) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", unsigned{byte});
        out += hex;
    } else {
        out += c;
    }
}

}  // namespace

void printOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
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
                // Other control characters (ESC among them) and DEL would reach the terminal.
                appendShown(escaped, c);
        }
    }
    return escaped;
}

std::string terminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool besideNewline =
            (i > 0 && text[i - 1] == '\n') || (i + 1 < text.size() && text[i + 1] == '\n');
        if (c == '\t' || c == '\n') {
            shown += c;
        } else if (c == '\r' && besideNewline) {
            // Part of a line break written the Windows way ("\r\n", or the messages' "\n\r"):
            // the newline breaks the line.
        } else {
            appendShown(shown, c);
        }
    }
    return shown;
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
        text += escapeField(row.caption);
        for (const std::string& cell : row.subItems) {
            text += "\t" + escapeField(cell);
        }
        text += "\n";
    }
    return text;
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
