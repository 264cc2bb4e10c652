#include "app/options_dialog.h"

#include "profiles/catalogue.h"

namespace tavero::app {

void SetGeneralOptions1Click(window::TForm4& form4) {
    form4.Show();
}

void Button1Click(window::TForm4& form4) {
    form4.Hide();
}

void SpinEdit1Change(window::TForm1& form1, const window::TForm4& form4) {
    form1.ComboOutputFormat.setDropDownCount(form4.SpinEdit1.value());
}

void ButtonBrowseForFolderClick(window::TForm1& form1, platform::Dialogs& dialogs) {
    if (form1.ConversionRunning) {
        return;
    }
    // The picker shows folders only; its preselection starts as a text that names no folder.
    const platform::FolderRequest request{form1.BrowseForFolder1.headline,
                                          form1.BrowseForFolder1.folderName};
    const std::optional<std::string> folder = dialogs.pickFolder(request);
    if (!folder) {
        return;
    }
    form1.BrowseForFolder1.folderName = *folder;
    form1.EditOutputFolder.setText(*folder);
}

void connectOptionsHandlers(window::TForm1& form1, window::TForm4& form4) {
    form1.SetGeneralOptions1.OnClick = [&form4] { SetGeneralOptions1Click(form4); };
    form4.Button1.OnClick = [&form4] { Button1Click(form4); };
    form4.SpinEdit1.OnChange = [&form1, &form4] { SpinEdit1Change(form1, form4); };
    form4.CheckBoxModernFormats.OnClick = [&form1, &form4] {
        profiles::showModernFormats(form1, form4.CheckBoxModernFormats.checked());
    };
    form1.ButtonBrowseForFolder.OnClick = [&form1] {
        if (form1.platform) {
            ButtonBrowseForFolderClick(form1, form1.platform->dialogs);
        }
    };
}

}  // namespace tavero::app
