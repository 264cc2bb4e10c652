/*
 * Works out how fast the running row converts and how long it still needs, and shows both in the
 * status bar. startConversionPace stores the loop clock's reading in the form, and
 * showConversionPace measures every later progress event from it, so the start has to come first.
 * The two text functions keep no state; their empty result blanks the panel.
 */
#include "convert/pace.h"

#include <cstdio>

#include "sources/source_list.h"

namespace tavero::convert {

std::string speedText(int64_t convertedUs, int64_t elapsedMs) {
    if (convertedUs <= 0 || elapsedMs <= 0) {
        return {};
    }
    // Microseconds over milliseconds times 1000: 32,000,000 converted in 10,000 ms gives "3.2x".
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
    // Held at 0 once the converted time passes the total, so the time left cannot turn negative.
    const int64_t restUs = totalUs > convertedUs ? totalUs - convertedUs : 0;
    // At the pace so far: elapsed wall time per converted media time, in whole seconds rounded up
    // so that the last second shows as 00:00:01 rather than 00:00:00.
    const double leftMs = static_cast<double>(elapsedMs) * static_cast<double>(restUs) /
                          static_cast<double>(convertedUs);
    // 1200 ms gives 2.199, cut to 2 seconds; 0 ms gives 0.999, cut to 0.
    const auto leftSeconds = static_cast<int64_t>((leftMs + 999.0) / 1000.0);
    return "Time Left : " + sources::FormatDuration(leftSeconds * 1000000);
}

void startConversionPace(window::TForm1& form) {
    form.taskStartTime = form.platform->loop.now();
    clearConversionPace(form);
}

void showConversionPace(window::TForm1& form, const engine::TProgressInfo& info) {
    if (form.taskStartTime < 0 || !form.ConversionRunning) {
        return;
    }
    const int64_t elapsedMs = form.platform->loop.now() - form.taskStartTime;
    form.StatusBar1.setPanelText(kSpeedPanel, speedText(info.CurrentDuration, elapsedMs));
    form.StatusBar1.setPanelText(kTimeLeftPanel,
                                 timeLeftText(info.CurrentDuration, info.TotalDuration, elapsedMs));
}

void clearConversionPace(window::TForm1& form) {
    form.StatusBar1.setPanelText(kSpeedPanel, "");
    form.StatusBar1.setPanelText(kTimeLeftPanel, "");
}

}  // namespace tavero::convert
