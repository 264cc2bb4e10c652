/*
 * Appends a run's story to form.runLog as text lines. logRunStarted opens the sink and must come
 * first; logTaskStarting and logRowEnded then add a block for a row, and logRunEnded writes the
 * summary and closes it. The four return at once when the form has no sink. Captions, paths and
 * messages pass through oneLine, so a line break inside one cannot split an entry.
 */
#include "convert/run_log.h"

#include <chrono>
#include <ctime>

#include "convert/record_json.h"

namespace tavero::convert {

namespace {

// The local time, "2026-12-17 14:03:05".
std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // localtime_r fills this function's own struct, where localtime would hand out a shared one.
    localtime_r(&t, &local);
    // The text takes 19 characters and its terminator, so it fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A name, reason or message on one line of the log, whatever it holds.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        // A break becomes a backslash and a letter. Backslashes already in the text stay as they
        // are, so the result is for reading and cannot be turned back exactly.
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

void logRunStarted(window::TForm1& form, bool& failureShown) {
    if (form.runLog == nullptr) {
        return;
    }
    if (!form.runLog->open()) {
        // Said once, in the first panel, where the run's position then leaves it standing
        // until the run's summary takes its place.
        const std::string why = form.runLog->failure();
        // The caller keeps the flag, so a later run with the same flag does not repeat the
        // message. An empty reason leaves flag and panel alone, and a later failure that has a
        // reason can still be shown.
        if (!failureShown && !why.empty()) {
            failureShown = true;
            form.StatusBar1.setPanelText(kSummaryPanel, kNoLogText + why);
        }
        return;
    }
    int ticked = 0;
    for (const window::TListItem& item : form.ListView1.items()) {
        ticked += item.checked ? 1 : 0;
    }
    platform::RunLogSink& log = *form.runLog;
    log.write(now() + "  Run started: " + std::to_string(ticked) + " of " +
              std::to_string(form.ListView1.count()) + " rows ticked");
    log.write("Output format: " + form.ComboOutputFormat.text());
    log.write("Output folder: " + oneLine(form.EditOutputFolder.text()));
}

void logTaskStarting(window::TForm1& form, int row, const PreparedTask& task) {
    if (form.runLog == nullptr || !form.ListView1.validRow(row)) {
        return;
    }
    platform::RunLogSink& log = *form.runLog;
    log.write("");
    // Rows count from 0 in the list and from 1 in the log: index 2 is logged as "Row 3".
    log.write(now() + "  Row " + std::to_string(row + 1) + ": " +
              oneLine(form.ListView1.item(row).caption));
    log.write("Output: " + oneLine(task.outputPath));
    // The record as JSON, a field a line.
    const std::string record = optionsJson(task.options, 0);
    std::size_t from = 0;
    bool first = true;
    // Splits the record at its line breaks and leaves them out. "{\n}" gives "Options: {" and then
    // "}"; a break at the very end adds no empty line, as `from` then equals the size.
    while (from < record.size()) {
        std::size_t end = record.find('\n', from);
        if (end == std::string::npos) {
            end = record.size();
        }
        log.write((first ? "Options: " : "") + record.substr(from, end - from));
        first = false;
        from = end + 1;
    }
}

void logRowEnded(window::TForm1& form, int row, const std::vector<std::string>& messages) {
    if (form.runLog == nullptr || !form.ListView1.validRow(row)) {
        return;
    }
    platform::RunLogSink& log = *form.runLog;
    const window::TListItem& item = form.ListView1.item(row);
    // The libraries' messages come before the outcome line, so they stand between the task's
    // record and its result.
    for (const std::string& message : messages) {
        log.write("  " + oneLine(message));
    }
    std::string line = now() + "  Row " + std::to_string(row + 1) + " " +
                       item.subItems[window::kStatus] + ": " + oneLine(item.caption);
    if (!item.outputFile.empty()) {
        line += " -> " + oneLine(item.outputFile);
    }
    log.write(line);
    if (!item.reason.empty()) {
        log.write("  Reason: " + oneLine(item.reason));
    }
    if (!item.note.empty()) {
        log.write("  Note: " + oneLine(item.note));
    }
}

void logRunEnded(window::TForm1& form, const RunTally& counts, bool stopped) {
    if (form.runLog == nullptr) {
        return;
    }
    form.runLog->write("");
    form.runLog->write(now() + (stopped ? "  Run stopped: " : "  Run completed: ") +
                       runSummaryText(counts));
    form.runLog->close();
}

}  // namespace tavero::convert
