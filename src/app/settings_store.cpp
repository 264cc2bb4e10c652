#include "app/settings_store.h"

#include "profiles/catalogue.h"

namespace tavero::app {

namespace {

using Status = platform::SettingsBackend::Status;

// Whether `position` is a profile's entry in the output-format drop-down: not a separator line
// and not outside the list.
bool namesProfile(const window::TComboBox& combo, int32_t position) {
    const std::vector<std::string>& entries = combo.items();
    return position >= 0 && static_cast<std::size_t>(position) < entries.size() &&
           profiles::findProfile(entries[static_cast<std::size_t>(position)]) != nullptr;
}

// Ticks `box` when the store holds a non-zero `name`; anything else leaves it unticked.
// `stored` tells whether the store held the value, so that unticking it is written back too.
void readTick(platform::SettingsBackend& settings, const char* name, window::TCheckBox& box,
              bool& stored) {
    int32_t value = 0;
    const Status status = settings.readInt(name, value);
    stored = status == Status::Ok;
    box.setChecked(stored && value != 0);
}

// Writes a tick read by readTick: only once it has been ticked or was stored before, so that a
// store without it stays as it was. True unless the write failed.
bool writeTick(platform::SettingsBackend& settings, const char* name, const window::TCheckBox& box,
               bool stored) {
    return (!box.checked() && !stored) ||
           settings.writeInt(name, box.checked() ? 1 : 0) == Status::Ok;
}

// Shows the modern output formats when the store says so; anything else leaves them hidden.
void readModernFormats(window::TForm1& form1, window::TForm4& form4,
                       platform::SettingsBackend& settings) {
    readTick(settings, kModernFormatsValue, form4.CheckBoxModernFormats, form4.modernFormatsStored);
    profiles::showModernFormats(form1, form4.CheckBoxModernFormats.checked());
}

// Reads the values in their fixed order; false at the first one that cannot be read. A stored
// output-format position past the specified entries may be a modern profile's: the modern-formats
// choice is then read first (`modernRead`), so that the position is judged in the list it was
// stored from.
bool readAll(window::TForm1& form1, window::TForm4& form4, platform::SettingsBackend& settings,
             bool& modernRead) {
    std::string folder;
    switch (settings.readString("Output Folder", folder)) {
        case Status::Ok:
            break;
        case Status::Missing:
            folder.clear();  // a missing folder reads as empty text
            break;
        default:
            return false;
    }
    form1.EditOutputFolder.setText(folder);

    int32_t value = 0;
    // A position that names no profile would leave every conversion without a format: it counts
    // as a value that cannot be read, so the store is rewritten with the first profile.
    if (settings.readInt("ComboOutputFormat", value) != Status::Ok) {
        return false;
    }
    if (value >= form1.ComboOutputFormat.count()) {
        readModernFormats(form1, form4, settings);
        modernRead = true;
    }
    if (!namesProfile(form1.ComboOutputFormat, value)) {
        return false;
    }
    form1.ComboOutputFormat.setItemIndex(value);
    if (settings.readInt("Overwrite", value) != Status::Ok) {
        return false;
    }
    form4.CheckBoxOverWrite.setChecked(value != 0);
    if (settings.readInt("DropDownItems", value) != Status::Ok) {
        return false;
    }
    if (value >= 0) {
        // A value the box did not show yet runs its change event, as a user's change would.
        const int shown = form4.SpinEdit1.value();
        form4.SpinEdit1.setValue(value);
        if (form4.SpinEdit1.value() != shown && form4.SpinEdit1.OnChange) {
            form4.SpinEdit1.OnChange();
        }
    }
    if (settings.readInt("LetterBox", value) != Status::Ok) {
        return false;
    }
    if (value >= 0) {
        form1.ComboLetterBox.setItemIndex(value);
    }
    return true;
}

void readSimultaneous(window::TForm4& form4, platform::SettingsBackend& settings) {
    int32_t value = 1;
    const Status status = settings.readInt(kSimultaneousValue, value);
    form4.simultaneousStored = status == Status::Ok;
    const bool usable = status == Status::Ok && value >= form4.SpinEditSimultaneous.minValue() &&
                        value <= form4.SpinEditSimultaneous.maxValue();
    form4.SpinEditSimultaneous.setValue(usable ? value : 1);
}

}  // namespace

void LoadSettings(window::TForm1& form1, window::TForm4& form4,
                  platform::SettingsBackend& settings) {
    const bool opened = settings.openKey(kSettingsKey) == Status::Ok;
    bool modernRead = false;
    const bool complete = opened && readAll(form1, form4, settings, modernRead);
    if (complete) {
        readSimultaneous(form4, settings);
        readTick(settings, kKeepDateValue, form4.CheckBoxKeepDate, form4.keepDateStored);
        readTick(settings, kCopyFittingValue, form4.CheckBoxCopyFitting, form4.copyFittingStored);
        if (!modernRead) {
            readModernFormats(form1, form4, settings);
        }
    }
    if (opened) {
        settings.closeKey();
    }
    if (!complete) {
        SaveSettings(form1, form4, settings);
    }
}

void SaveSettings(const window::TForm1& form1, const window::TForm4& form4,
                  platform::SettingsBackend& settings) {
    if (settings.openKey(kSettingsKey) != Status::Ok) {
        return;
    }
    // Each write runs only while the ones before it succeeded.
    [[maybe_unused]] const bool written =
        settings.writeString("Output Folder", form1.EditOutputFolder.text()) == Status::Ok &&
        settings.writeInt("ComboOutputFormat", form1.ComboOutputFormat.itemIndex()) == Status::Ok &&
        settings.writeInt("Overwrite", form4.CheckBoxOverWrite.checked() ? 1 : 0) == Status::Ok &&
        settings.writeInt("DropDownItems", form4.SpinEdit1.value()) == Status::Ok &&
        settings.writeInt("LetterBox", form1.ComboLetterBox.itemIndex()) == Status::Ok &&
        ((form4.SpinEditSimultaneous.value() == 1 && !form4.simultaneousStored) ||
         settings.writeInt(kSimultaneousValue, form4.SpinEditSimultaneous.value()) == Status::Ok) &&
        writeTick(settings, kModernFormatsValue, form4.CheckBoxModernFormats,
                  form4.modernFormatsStored) &&
        writeTick(settings, kKeepDateValue, form4.CheckBoxKeepDate, form4.keepDateStored) &&
        writeTick(settings, kCopyFittingValue, form4.CheckBoxCopyFitting, form4.copyFittingStored);
    settings.closeKey();
}

}  // namespace tavero::app
