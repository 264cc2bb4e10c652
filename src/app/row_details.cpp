#include "app/row_details.h"

namespace tavero::app {

namespace {

const std::string& status(const window::TListItem& item) {
    return item.subItems[window::kStatus];
}

}  // namespace

std::string rowInfoTip(const window::TListItem& item) {
    std::string tip = "Source: " + item.caption;
    if (!item.outputFile.empty()) {
        tip += "\nOutput: " + item.outputFile;
    }
    if (!item.reason.empty()) {
        const bool named = rowFailed(item) || status(item) == "Abort";
        tip += "\n" + (named ? status(item) : std::string("Reason")) + ": " + item.reason;
    }
    if (!item.note.empty()) {
        tip += "\nNote: " + item.note;
    }
    return tip;
}

bool rowFailed(const window::TListItem& item) {
    return status(item) == "Fail" || status(item) == "Error";
}

std::string failedRowMessage(const window::TListItem& item) {
    if (!item.reason.empty()) {
        return item.reason;
    }
    return status(item) == "Error" ? "This file cannot be read."
                                   : "The conversion of this file failed.";
}

void connectRowDetails(window::TForm1& form) {
    form.ListView1.OnInfoTip = [](const window::TListItem& item) { return rowInfoTip(item); };
}

}  // namespace tavero::app
