#include "convert/device_limit_notice.h"

#include <exception>
#include <memory>
#include <vector>

#include "convert/device_fit.h"
#include "convert/output_options.h"
#include "convert/queue.h"
#include "convert/run_figures.h"
#include "profiles/derivation.h"
#include "profiles/device_limits.h"

namespace tavero::convert {

namespace {

// Shows the notice for the present choices in the first panel, or takes back the one shown
// before (`shown`) when there is none any more.
void updateDeviceLimitNotice(window::TForm1& form, std::string& shown) {
    if (runInProgress(form)) {
        return;
    }
    const std::string text = form.StatusBar1.panelText(kSummaryPanel);
    const bool ours = !shown.empty() && text == shown;
    if (!ours && text != window::kReadyText) {
        return;
    }
    shown = deviceLimitNotice(form);
    if (!shown.empty()) {
        form.StatusBar1.setPanelText(kSummaryPanel, shown);
    } else if (ours) {
        form.StatusBar1.setPanelText(kSummaryPanel, window::kReadyText);
    }
}

}  // namespace

std::string deviceLimitNotice(const window::TForm1& form) {
    const std::string profile = form.ComboOutputFormat.text();
    if (profiles::findDeviceLimits(profile) == nullptr) {
        return {};
    }
    // The record as a row's task starts it: the panel's numbers, then the encoder its codec
    // choice stands for. "Original Video Size" leaves FrameSize empty, which is not judged.
    engine::TOutputOptions options;
    try {
        profiles::deriveProfileOptions(form, options);
    } catch (const std::exception&) {
        return {};
    }
    options.VideoCodec = mapVideoCodec(form.ComboVideoCodec.text()).codec;
    std::string notice;
    for (const DeviceFit& fit : fitToDevice(profile, options)) {
        notice += (notice.empty() ? "" : ". ") + fitNotice(fit);
    }
    return notice;
}

void connectDeviceLimitNotice(window::TForm1& form) {
    auto shown = std::make_shared<std::string>();
    for (window::TComboBox* combo : {&form.ComboOutputFormat, &form.ComboVideoCodec,
                                     &form.ComboVideoSize, &form.ComboVideoBitrate}) {
        combo->OnChange = [&form, shown, before = std::move(combo->OnChange)] {
            if (before) {
                before();
            }
            updateDeviceLimitNotice(form, *shown);
        };
    }
}

}  // namespace tavero::convert
