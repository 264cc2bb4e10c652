#include "convert/pace.h"

#include <cstdio>

#include "sources/source_list.h"

namespace tavero::convert {

std::string SpeedText(int64_t convertedUs, int64_t elapsedMs) {
    if (convertedUs <= 0 || elapsedMs <= 0) {
        return {};
    }
    const double speed =
        static_cast<double>(convertedUs) / (static_cast<double>(elapsedMs) * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", speed);
    return text;
}

std::string TimeLeftText(int64_t convertedUs, int64_t totalUs, int64_t elapsedMs) {
    if (convertedUs <= 0 || totalUs <= 0 || elapsedMs < 0) {
        return {};
    }
    const int64_t restUs = totalUs > convertedUs ? totalUs - convertedUs : 0;
    // At the pace so far: elapsed wall time per converted media time, in whole seconds rounded up
    // so that the last second shows as 00:00:01 rather than 00:00:00.
    const double leftMs = static_cast<double>(elapsedMs) * static_cast<double>(restUs) /
                          static_cast<double>(convertedUs);
    const auto leftSeconds = static_cast<int64_t>((leftMs + 999.0) / 1000.0);
    return "Time Left : " + sources::FormatDuration(leftSeconds * 1000000);
}

void StartConversionPace(window::TForm1& form) {
    form.TaskStartTime = form.platform->loop.now();
    ClearConversionPace(form);
}

void ShowConversionPace(window::TForm1& form, const engine::TProgressInfo& info) {
    if (form.TaskStartTime < 0 || !form.ConversionRunning) {
        return;
    }
    const int64_t elapsedMs = form.platform->loop.now() - form.TaskStartTime;
    form.StatusBar1.setPanelText(kSpeedPanel, SpeedText(info.CurrentDuration, elapsedMs));
    form.StatusBar1.setPanelText(kTimeLeftPanel,
                                 TimeLeftText(info.CurrentDuration, info.TotalDuration, elapsedMs));
}

void ClearConversionPace(window::TForm1& form) {
    form.StatusBar1.setPanelText(kSpeedPanel, "");
    form.StatusBar1.setPanelText(kTimeLeftPanel, "");
}

}  // namespace tavero::convert
