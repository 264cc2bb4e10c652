#include "convert/run_log.h"

#include <chrono>
#include <ctime>
#include <sstream>

#include "convert/queue.h"
#include "convert/record_json.h"

namespace tavero::convert {

namespace {

// The local time, "2026-12-17 14:03:05".
std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void write(window::TForm1& form, const std::string& text) {
    if (form.RunLog == nullptr) {
        return;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        form.RunLog->write(line);
    }
}

}  // namespace

void LogRunStarted(window::TForm1& form) {
    if (form.RunLog == nullptr) {
        return;
    }
    if (!form.RunLog->open()) {
        return;
    }
    int ticked = 0;
    for (const window::TListItem& item : form.ListView1.items()) {
        ticked += item.checked ? 1 : 0;
    }
    write(form, now() + "  Run started: " + std::to_string(ticked) + " of " +
                    std::to_string(form.ListView1.count()) + " rows ticked");
    write(form, "Output format: " + form.ComboOutputFormat.text());
    write(form, "Output folder: " + form.EditOutputFolder.text());
}

void LogTaskStarting(window::TForm1& form, int row, const std::string& output) {
    if (form.RunLog == nullptr || row < 0 || row >= form.ListView1.count()) {
        return;
    }
    write(form, "");
    write(form,
          now() + "  Row " + std::to_string(row + 1) + ": " + form.ListView1.item(row).caption);
    write(form, "Output: " + output);
    write(form, "Options: " + optionsJson(form.OutputOptions, 0));
}

void LogRowEnded(window::TForm1& form, int row, const std::vector<std::string>& messages) {
    if (form.RunLog == nullptr || row < 0 || row >= form.ListView1.count()) {
        return;
    }
    const window::TListItem& item = form.ListView1.item(row);
    for (const std::string& message : messages) {
        write(form, "  " + message);
    }
    std::string line =
        now() + "  Row " + std::to_string(row + 1) + " " + item.subItems[window::kStatus];
    if (!item.outputFile.empty()) {
        line += ": " + item.outputFile;
    }
    if (!item.reason.empty()) {
        line += " (" + item.reason + ")";
    }
    if (item.outputFile.empty() && item.reason.empty()) {
        line += ": " + item.caption;
    }
    write(form, line);
}

void LogRunEnded(window::TForm1& form, bool stopped) {
    if (form.RunLog == nullptr) {
        return;
    }
    write(form, "");
    write(form, now() + (stopped ? "  Run stopped: " : "  Run completed: ") +
                    RunSummaryText(form.RunCounts));
    form.RunLog->close();
}

}  // namespace tavero::convert
