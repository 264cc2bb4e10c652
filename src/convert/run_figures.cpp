/*
 * Turns the figures of a run into what the window shows: the row's status cell and frame count,
 * the progress bar, and the size, speed and time-left panels. The bar, size and speed are first
 * gathered into one Followed, taken from the single slot's row or summed over the run, so the
 * display code is the same for both. The caller passes in the clock as `now`, and a pause freezes
 * it at pausedAt. The text helpers only build strings.
 */
#include "convert/run_figures.h"

#include <algorithm>
#include <cstdio>

#include "sources/source_list.h"

namespace tavero::convert {

namespace {

// What the bar, the size and the speed follow: one row, or the whole run.
struct Followed {
    int64_t convertedUs = 0;
    int64_t totalUs = 0;
    int64_t bytes = 0;
    int64_t elapsedMs = 0;
    bool reported = false;
};

// A converting row's part of the run: what it has converted, at most its length.
int64_t convertedOf(const RowFigures& row) {
    // A row of 60 s that reports 61 s counts as 60 s, so it cannot eat into the share of other
    // rows. With no known length there is nothing to cap by.
    return row.totalUs > 0 ? std::min(row.convertedUs, row.totalUs) : row.convertedUs;
}

int64_t runTotalUs(const RunFigures& run) {
    int64_t total = 0;
    for (int64_t us : run.rowUs) {
        // A length below zero adds nothing instead of shrinking the total.
        total += std::max<int64_t>(us, 0);
    }
    return total;
}

int64_t runConvertedUs(const RunFigures& run, const std::vector<RowFigures>& slots) {
    int64_t converted = run.endedUs;
    for (const RowFigures& row : slots) {
        // A slot whose row no longer runs may still hold its figures; they are left out here, and
        // ended rows count only through endedUs.
        if (row.running) {
            converted += convertedOf(row);
        }
    }
    return converted;
}

Followed followRow(const RunFigures& run, const RowFigures& row, int64_t now) {
    const int64_t clock = run.pausedAt >= 0 ? run.pausedAt : now;
    // A negative startTime means not started, which gives no elapsed time.
    return {row.convertedUs, row.totalUs, row.bytes, row.startTime >= 0 ? clock - row.startTime : 0,
            row.reported};
}

Followed followRun(const RunFigures& run, const std::vector<RowFigures>& slots, int64_t now) {
    Followed f;
    f.convertedUs = runConvertedUs(run, slots);
    f.totalUs = runTotalUs(run);
    f.bytes = run.endedBytes;
    for (const RowFigures& row : slots) {
        if (row.running) {
            f.bytes += row.bytes;
        }
        f.reported = f.reported || row.reported;
    }
    // Bytes of ended rows keep the size on show before the next row's first report.
    f.reported = f.reported || run.endedBytes > 0;
    f.elapsedMs = runElapsedMs(run, now);
    return f;
}

// The run's time left can be told while every converting row's length is known: from its task
// once it has reported, before that from the list.
bool lengthsKnown(const std::vector<RowFigures>& slots) {
    return std::all_of(slots.begin(), slots.end(), [](const RowFigures& row) {
        return !row.running || !row.reported || row.totalUs > 0;
    });
}

}  // namespace

int64_t runElapsedMs(const RunFigures& run, int64_t now) {
    if (run.startTime < 0) {
        return 0;
    }
    // Started at 1000 and paused at 5000, this stays 4000 whatever `now` is. Only the pause under
    // way is left out; earlier ones are not subtracted here.
    return (run.pausedAt >= 0 ? run.pausedAt : now) - run.startTime;
}

void showRowProgress(window::TForm1& form, const RunFigures& run, const RowFigures& row,
                     const engine::TProgressInfo& info) {
    const int r = row.row;
    if (!form.ListView1.validRow(r)) {
        return;
    }
    form.ListView1.makeVisible(r);
    std::string cell;
    if (info.TotalDuration > 0) {
        // Multiplied before dividing, since whole-number division would give 0 until the end: 45 s
        // of 180 s gives 25%.
        cell = std::to_string(
                   std::min<int64_t>(info.CurrentDuration * 100 / info.TotalDuration, 100)) +
               "%";
    } else {
        // Without a length there is no percentage: how much has been converted.
        cell = sources::FormatDuration(info.CurrentDuration);
    }
    if (run.slotCount > 1) {
        // The row's own size, since the status bar shows the run's.
        const std::string size = fileSizeText(info.CurrentSize);
        // Cuts "File Size : 12 MBytes" down to "12 MBytes", so it relies on the colon and single
        // space that fileSizeText writes.
        cell += "  " + size.substr(size.find(':') + 2);
    }
    form.ListView1.setStatus(r, window::RowStatus::Running, std::move(cell));
    form.ListView1.setSubItem(
        r, window::kFrames,
        info.FrameNumber == -1 ? std::string(" ") : std::to_string(info.FrameNumber));
}

void showRunFigures(window::TForm1& form, const RunFigures& run,
                    const std::vector<RowFigures>& slots, int64_t now) {
    // With one slot the bar, size and speed start over with each row; otherwise they span the run.
    const Followed f = run.slotCount == 1 && !slots.empty() ? followRow(run, slots.front(), now)
                                                            : followRun(run, slots, now);
    form.ProgressBar1.setPosition(
        f.totalUs > 0 ? std::min<int64_t>(f.convertedUs * 100 / f.totalUs, 100) : 0);
    if (f.reported) {
        form.StatusBar1.setPanelText(kSizePanel, fileSizeText(f.bytes));
    }
    const bool converting =
        std::any_of(slots.begin(), slots.end(), [](const RowFigures& row) { return row.running; });
    if (!converting || !f.reported) {
        clearRunPace(form);
        return;
    }
    form.StatusBar1.setPanelText(kSpeedPanel, speedText(f.convertedUs, f.elapsedMs));
    // Time left covers the whole run even with one slot, unlike the speed beside it.
    form.StatusBar1.setPanelText(
        kTimeLeftPanel, lengthsKnown(slots) ? timeLeftText(runConvertedUs(run, slots),
                                                           runTotalUs(run), runElapsedMs(run, now))
                                            : std::string());
}

void clearRunPace(window::TForm1& form) {
    form.StatusBar1.setPanelText(kSpeedPanel, "");
    form.StatusBar1.setPanelText(kTimeLeftPanel, "");
}

std::string fileSizeText(int64_t bytes) {
    constexpr int64_t kMega = 1000000;
    int64_t whole = bytes / kMega;
    int64_t rest = bytes % kMega;
    // Division truncates toward zero, so a negative remainder is moved into range: -300000 becomes
    // -1 and 700000, which rounds to 0.
    if (rest < 0) {
        whole -= 1;
        rest += kMega;
    }
    // Rounds to the nearest, with halves going to the even number: 2500000 gives 2, 3500000 gives
    // 4.
    if (rest * 2 > kMega || (rest * 2 == kMega && whole % 2 != 0)) {
        ++whole;
    }
    return "File Size : " + std::to_string(whole) + " MBytes";
}

std::string speedText(int64_t convertedUs, int64_t elapsedMs) {
    if (convertedUs <= 0 || elapsedMs <= 0) {
        return {};
    }
    // Microseconds over milliseconds times 1000: 90 s of media in 60 s reads "1.5x".
    const double speed =
        static_cast<double>(convertedUs) / (static_cast<double>(elapsedMs) * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", speed);
    return text;
}

std::string timeLeftText(int64_t convertedUs, int64_t totalUs, int64_t elapsedMs) {
    if (convertedUs <= 0 || totalUs <= 0 || elapsedMs < 0) {
        return {};
    }
    const int64_t restUs = totalUs > convertedUs ? totalUs - convertedUs : 0;
    // At the pace so far: elapsed wall time per converted media time, in whole seconds rounded up
    // so that the last second shows as 00:00:01 rather than 00:00:00.
    const double leftMs = static_cast<double>(elapsedMs) * static_cast<double>(restUs) /
                          static_cast<double>(convertedUs);
    // 30 s of 120 s converted in 20000 ms leaves 60000 ms, shown as 60 s; 60001 ms would show as
    // 61 s.
    const auto leftSeconds = static_cast<int64_t>((leftMs + 999.0) / 1000.0);
    return "Time Left : " + sources::FormatDuration(leftSeconds * 1000000);
}

std::string runPositionText(const RunFigures& run, int converting) {
    std::string text =
        "File " + std::to_string(run.filesTaken) + " of " + std::to_string(run.fileCount);
    if (converting > 1) {
        text += " (" + std::to_string(converting) + " at once)";
    }
    return text;
}

std::string runSummaryText(const RunTally& counts) {
    std::string text =
        std::to_string(counts.done) + " Done, " + std::to_string(counts.fail) + " Fail";
    // Done and Fail show even at zero, Abort only when there is one: "5 Done, 0 Fail".
    if (counts.abort > 0) {
        text += ", " + std::to_string(counts.abort) + " Abort";
    }
    return text;
}

}  // namespace tavero::convert
