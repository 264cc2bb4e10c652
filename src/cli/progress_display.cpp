#include "cli/progress_display.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace tavero::cli {

namespace {

std::string clockText(int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

std::string ProgressDisplay::position() const {
    if (run_.fileCount() <= 0) {
        return std::string();
    }
    return std::to_string(run_.filesTaken()) + "/" + std::to_string(run_.fileCount()) + "  ";
}

std::string ProgressDisplay::describe(const std::string& name, const engine::TProgressInfo& info,
                                      std::chrono::milliseconds elapsed) {
    char text[256];
    std::string line = name;

    if (info.TotalDuration > 0) {
        const int64_t percent =
            std::clamp<int64_t>(info.CurrentDuration * 100 / info.TotalDuration, 0, 100);
        std::snprintf(text, sizeof text, "  %3lld%%", static_cast<long long>(percent));
    } else {
        std::snprintf(text, sizeof text, "  ---%%");
    }
    line += text;

    if (info.FrameNumber >= 0) {
        std::snprintf(text, sizeof text, "  frame %d", info.FrameNumber);
        line += text;
    }
    std::snprintf(text, sizeof text, "  %.1f MB", static_cast<double>(info.CurrentSize) / 1e6);
    line += text;

    const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
    const double done = static_cast<double>(info.CurrentDuration) / 1e6;
    if (seconds > 0.0 && done > 0.0) {
        const double speed = done / seconds;
        std::snprintf(text, sizeof text, "  %.2fx", speed);
        line += text;
        if (info.TotalDuration > 0) {
            const double left =
                std::max(0.0, static_cast<double>(info.TotalDuration) / 1e6 - done) / speed;
            line += "  " + clockText(static_cast<int64_t>(left + 0.5)) + " left";
        }
    }
    return line;
}

std::string ProgressDisplay::rowName() const {
    const int row = row_;
    if (row < 0 || row >= form_.ListView1.count()) {
        return std::string();
    }
    return std::filesystem::path(form_.ListView1.item(row).caption).filename().string();
}

void ProgressDisplay::rowStarted(int row) {
    if (sideBySide()) {
        return;
    }
    row_ = row;
    started_ = Clock::now();
    lastPlainLine_ = Clock::time_point{};
    shownForRow_ = false;
    haveLast_ = false;
}

void ProgressDisplay::rowProgress(int, const engine::TProgressInfo& info) {
    if (sideBySide()) {
        runProgress();
    } else {
        progress(info);
    }
}

void ProgressDisplay::rowEnded(int row, const engine::TTerminateInfo& info) {
    if (sideBySide()) {
        sideRowEnded(row, info);
    } else {
        terminated(info);
    }
}

void ProgressDisplay::progress(const engine::TProgressInfo& info) {
    last_ = info;
    haveLast_ = true;
    const Clock::time_point now = Clock::now();
    if (!out_.isTerminal()) {
        if (shownForRow_ && now - lastPlainLine_ < std::chrono::seconds(1)) {
            return;
        }
        lastPlainLine_ = now;
    }
    shownForRow_ = true;
    out_.progress(position() +
                  describe(rowName(), info,
                           std::chrono::duration_cast<std::chrono::milliseconds>(now - started_)));
}

void ProgressDisplay::terminated(const engine::TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        return;
    }
    const int row = row_;
    std::string line = rowName();
    if (row >= 0 && row < form_.ListView1.count()) {
        line += "  " + form_.ListView1.item(row).subItems[window::kStatus];
    }
    if (haveLast_) {
        char text[64];
        if (last_.FrameNumber >= 0) {
            std::snprintf(text, sizeof text, "  frame %d", last_.FrameNumber);
            line += text;
        }
        std::snprintf(text, sizeof text, "  %.1f MB", static_cast<double>(last_.CurrentSize) / 1e6);
        line += text;
    }
    if (info.Exception && !info.ExceptionMsg.empty()) {
        line += "  (" + info.ExceptionMsg + ")";
    }
    if (out_.isTerminal()) {
        out_.progress(line);
        out_.keepProgress();
    } else {
        out_.line(line);
    }
    shownForRow_ = false;
}

void ProgressDisplay::runProgress() {
    const Clock::time_point now = Clock::now();
    if (!out_.isTerminal()) {
        if (now - lastPlainLine_ < std::chrono::seconds(1)) {
            return;
        }
        lastPlainLine_ = now;
    }
    const auto running = static_cast<int>(run_.convertingRows().size());
    char text[64];
    std::snprintf(text, sizeof text, "%3d%%  %d converting", form_.ProgressBar1.position(),
                  running);
    std::string line = "run  " + position() + text;
    line += "  " + form_.StatusBar1.panelText(1);
    for (const std::size_t panel : {std::size_t{2}, std::size_t{3}}) {
        if (!form_.StatusBar1.panelText(panel).empty()) {
            line += "  " + form_.StatusBar1.panelText(panel);
        }
    }
    out_.progress(line);
}

void ProgressDisplay::sideRowEnded(int row, const engine::TTerminateInfo& info) {
    if (info.TaskIndex < 0 || row < 0 || row >= form_.ListView1.count()) {
        return;
    }
    std::string line = std::filesystem::path(form_.ListView1.item(row).caption).filename().string();
    line += "  " + form_.ListView1.item(row).subItems[window::kStatus];
    if (info.Exception && !info.ExceptionMsg.empty()) {
        line += "  (" + info.ExceptionMsg + ")";
    }
    out_.line(line);
}

}  // namespace tavero::cli
