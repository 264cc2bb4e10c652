#include "app/row_details.h"

namespace tavero::app {

std::string rowInfoTip(const window::TListItem& item) {
    std::string tip = "Source: " + item.caption;
    if (!item.outputFile.empty()) {
        tip += "\nOutput: " + item.outputFile;
    }
    if (!item.reason.empty()) {
        const bool named = item.status.failed();
        tip += "\n" + (named ? std::string(item.status.caption()) : std::string("Reason")) + ": " +
               item.reason;
    }
    if (!item.note.empty()) {
        tip += "\nNote: " + item.note;
    }
    return tip;
}

bool failureToExplain(const window::TListItem& item) {
    return item.status.failed() && item.status != window::RowStatus::Abort;
}

std::string failedRowMessage(const window::TListItem& item) {
    if (!item.reason.empty()) {
        return item.reason;
    }
    return item.status == window::RowStatus::Error ? "This file cannot be read."
                                                   : "The conversion of this file failed.";
}

void connectRowDetails(window::TForm1& form) {
    form.ListView1.OnInfoTip = [](const window::TListItem& item) { return rowInfoTip(item); };
}

}  // namespace tavero::app
