// The settings tests' fixture: one start of the program, with the fake engine, on a given store.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/application.h"
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero::testing {

using SettingsStore = std::map<std::string, MemorySettings::Value>;

struct SettingsStart {
    explicit SettingsStart(SettingsStore stored) {
        test.settings.values = std::move(stored);
        started = app.Initialize();
    }
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    bool started = false;

    window::TForm1& form1() { return app.form1(); }
    window::TForm4& form4() { return app.form4(); }
    const SettingsStore& store() const { return test.settings.values; }
};

// A store holding the five values every earlier version wrote, none at its default.
inline const SettingsStore kFiveStoredValues = {{"Output Folder", std::string("/media/out")},
                                                {"ComboOutputFormat", 5},
                                                {"Overwrite", 1},
                                                {"DropDownItems", 40},
                                                {"LetterBox", 1}};

}  // namespace tavero::testing
