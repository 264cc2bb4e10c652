// What the command line prints on standard output: the output-format entries, the panel and the
// list rows as the window holds them, and output options records, as text or JSON.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::cli {

// Writes `text` to standard output at once, whatever bytes it holds.
void printOut(const std::string& text);

// The drop-down's entries, one a line.
std::string formatList(const window::TForm1& form);
// The panel combos in window order, then ComboLetterBox, as one JSON object.
std::string panelJson(const window::TForm1& form);
// Each list row: the caption and the six sub-items, separated by tabs and escaped as the fields
// of a report line (escapeField), one row a line.
std::string rowLines(const window::TForm1& form);

// A field of a report line: a backslash, tab, newline and carriage return read \\, \t, \n and
// \r, and every other control character below 0x20 and DEL read \xNN (two lower-case hex digits),
// so that no name can break a line, shift a field or drive the terminal. Bytes that are not UTF-8
// pass as they are: the field is the name's own bytes, to be read back by unescaping.
std::string escapeField(std::string_view text);
// A message for the terminal: every control character other than tab and newline, and DEL, read
// \xNN, so that a name in it cannot drive the terminal; a carriage return beside a newline is
// part of a line break and is left out; all else is as it was.
std::string terminalText(std::string_view text);
// A report line of tab-separated fields, escaped, with its newline.
std::string reportLine(std::initializer_list<std::string_view> fields);

// One row as --json prints it when the row ends.
struct EndedRow {
    std::string status;
    std::string source;
    std::string output;
    std::string reason;
    double seconds = 0;
};
std::string endedRowJson(const EndedRow& row);

// One entry of --print-options: a prepared row, or a row whose preparation failed.
struct PreparedRow {
    std::string source;
    std::string output;
    bool prepared = false;
    engine::TOutputOptions options;
    std::string status;  // the row's Status when it was not prepared
};
std::string preparedRowsJson(const std::vector<PreparedRow>& rows);

}  // namespace tavero::cli
