// docs/NAMES.md is the map of the window model's names: every control of the three forms and
// every item of their menus has a place in it, so that a name added to a form without its entry
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "window/forms.h"

namespace tavero::window {
namespace {

std::string namesMap() {
    std::ifstream in(std::string(TAVERO_SOURCE_DIR) + "docs/NAMES.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void addMenu(const std::string& name, const std::vector<TMenuItem*>& items,
             std::vector<std::string>& names) {
    names.push_back(name);
    for (const TMenuItem* item : items) {
        addMenu(item->name(), item->items(), names);
    }
}

// The names a reader of the forms meets: each form's controls, its menus and their items.
std::vector<std::string> formNames(TForm1& form1, TForm4& form4, TFormAbout& about) {
    std::vector<std::string> names;
    for (std::vector<Control*> controls : {form1.controls(), form4.controls(), about.controls()}) {
        for (const Control* control : controls) {
            names.push_back(control->name());
        }
    }
    for (const TMenu* menu : {&form1.MainMenu1, &form1.PopupListView1}) {
        addMenu(menu->name(), menu->items(), names);
    }
    return names;
}

TEST(NamesMap, NamesEveryControlAndMenuItemOfTheForms) {
    const std::string map = namesMap();
    ASSERT_FALSE(map.empty()) << "docs/NAMES.md cannot be read";
    TForm1 form1;
    TForm4 form4;
    TFormAbout about;
    const std::vector<std::string> names = formNames(form1, form4, about);
    // The menus are read whole, submenus and the run commands included.
    for (const char* known : {"MainMenu1", "File1", "Exit1", "PopupListView1", "N7",
                              "TickFailedRowsOnly1", "CheckBoxKeepDate", "SpeedButton1"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
    }
    for (const std::string& name : names) {
        EXPECT_NE(map.find("`" + name + "`"), std::string::npos)
            << name << " is a name of the forms that docs/NAMES.md does not list";
    }
}

}  // namespace
}  // namespace tavero::window
