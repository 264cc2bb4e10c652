#include "app/output_links.h"

#include <filesystem>
#include <system_error>

#include "app/row_details.h"
#include "app/shell_open.h"
#include "base/helpers.h"
#include "convert/output_names.h"
#include "convert/queue.h"

namespace tavero::app {

namespace {

void information(window::TForm1& form, const std::string& text) {
    form.platform->dialogs.messageBox(text, "Information", platform::MessageIcon::Information);
}

}  // namespace

void OpenOutputFolder1Click(window::TForm1& form) {
    if (form.EditOutputFolder.text().empty()) {
        information(form, convert::kNoFolderMessage);
        form.ButtonBrowseForFolder.userClick();
        return;
    }
    const std::string folder = convert::pathFromText(form.EditOutputFolder.text());
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        information(form, convert::missingFolderMessage(folder));
        form.ButtonBrowseForFolder.userClick();
        return;
    }
    openWithDesktop(*form.platform, folder, OpenKind::Folder);
}

void ListView1DblClick(window::TForm1& form) {
    const int row = form.ListView1.selectedIndex();
    if (!form.ListView1.validRow(row)) {
        return;
    }
    const window::TListItem& item = form.ListView1.item(row);
    if (item.status == window::RowStatus::Done && !item.outputFile.empty()) {
        openWithDesktop(*form.platform, item.outputFile, OpenKind::File);
    } else if (failureToExplain(item)) {
        information(form, failedRowMessage(item));
    }
}

void connectOutputLinks(window::TForm1& form) {
    form.OpenOutputFolder1.OnClick = [&form] { OpenOutputFolder1Click(form); };
    form.ListView1.OnDblClick = [&form] { ListView1DblClick(form); };
}

}  // namespace tavero::app
