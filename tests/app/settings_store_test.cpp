// The stored choices: what a start reads into the controls, when the store is rewritten, and what
// reaches the store at close and at File > Exit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/application.h"
#include "app/settings_store.h"
#include "settings_start.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::MemorySettings;
using testing::TestPlatform;
using Value = MemorySettings::Value;
using Store = testing::SettingsStore;
using Start = testing::SettingsStart;

const Store& kFull = testing::kFiveStoredValues;

const Store kDefaults = {{"Output Folder", std::string()},
                         {"ComboOutputFormat", 0},
                         {"Overwrite", 0},
                         {"DropDownItems", 27},
                         {"LetterBox", 0}};

// What the five controls show, in the store's own terms.
Store shown(Start& s) {
    return {{"Output Folder", s.form1().EditOutputFolder.text()},
            {"ComboOutputFormat", s.form1().ComboOutputFormat.itemIndex()},
            {"Overwrite", s.form4().CheckBoxOverWrite.checked() ? 1 : 0},
            {"DropDownItems", s.form4().SpinEdit1.value()},
            {"LetterBox", s.form1().ComboLetterBox.itemIndex()}};
}

TEST(SettingsLoad, ACompleteStoreIsShownAndLeftAsItIs) {
    Start s(kFull);
    ASSERT_TRUE(s.started);
    EXPECT_EQ(shown(s), kFull);
    EXPECT_EQ(s.form1().ComboOutputFormat.dropDownCount(), 40);
    EXPECT_EQ(s.store(), kFull);
    EXPECT_TRUE(s.test.dialogs.messages.empty());
}

TEST(SettingsLoad, AKeyHoldingOnlyTheFolderShowsItAndIsCompletedFromTheDefaults) {
    Start s({{"Output Folder", std::string("/home/ann/Videos")}});
    Store expected = kDefaults;
    expected["Output Folder"] = std::string("/home/ann/Videos");
    EXPECT_EQ(shown(s), expected);
    EXPECT_EQ(s.store(), expected);
}

// The reads stop at the first value that is missing, of the wrong type, or an output-format
// position that names no profile: what was read before it stays on the controls, the rest keep
// their defaults, and the store is rewritten from that. The window then starts on the profile the
// drop-down shows, with its panel.
TEST(SettingsLoad, AFailingReadStopsTheLoadAndRewritesTheStoreFromTheControls) {
    struct Case {
        const char* name;
        std::optional<Value> stored;  // nullopt: the value is missing
        int applied;                  // how many values of kFull reach the controls
    };
    const Case cases[] = {
        {"Output Folder", Value(7), 0},
        {"ComboOutputFormat", std::nullopt, 1},
        {"ComboOutputFormat", Value(std::string("5")), 1},
        {"ComboOutputFormat", Value(12), 1},  // the separator line after the video formats
        {"ComboOutputFormat", Value(19), 1},  // the one after the audio formats
        {"ComboOutputFormat", Value(32), 1},  // just past the last entry
        {"ComboOutputFormat", Value(99), 1},
        {"ComboOutputFormat", Value(-1), 1},
        {"Overwrite", std::nullopt, 2},
        {"DropDownItems", Value(std::string("40")), 3},
        {"LetterBox", std::nullopt, 4},
    };
    const std::vector<std::string> order = {"Output Folder", "ComboOutputFormat", "Overwrite",
                                            "DropDownItems", "LetterBox"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store stored = kFull;
        if (c.stored) {
            stored[c.name] = *c.stored;
        } else {
            stored.erase(c.name);
        }
        Start s(stored);
        ASSERT_TRUE(s.started);
        Store expected = kDefaults;
        for (int i = 0; i < c.applied; ++i) {
            expected[order[i]] = kFull.at(order[i]);
        }
        EXPECT_EQ(shown(s), expected);
        EXPECT_EQ(s.store(), expected);
        EXPECT_TRUE(s.test.dialogs.messages.empty());
        s.app.FormShow();
        // Position 5 of kFull is MP4; the default is the first profile, AVI.
        EXPECT_EQ(s.form1().CurrentOutputFormat, c.applied >= 2 ? "MP4" : "AVI");
        EXPECT_FALSE(s.form1().ComboVideoCodec.items().empty());
    }
}

TEST(SettingsLoad, AMissingFolderReadsAsEmptyAndIsNoFailure) {
    Store stored = kFull;
    stored.erase("Output Folder");
    Start s(stored);
    Store expected = kFull;
    expected["Output Folder"] = std::string();
    EXPECT_EQ(shown(s), expected);
    EXPECT_EQ(s.store(), stored);  // nothing failed, so nothing was written
}

TEST(SettingsLoad, StoredPositionsAndDropDownCountsAreAppliedByTheirRules) {
    struct Case {
        const char* name;
        int32_t stored;
        int expectedIndex;  // for the two lists; for DropDownItems the spin value
    };
    // A letterbox position that is negative leaves the control as it was; past the end of the
    // list it selects nothing. (An output-format position must name a profile: see above.)
    // clang-format off
    const Case cases[] = {
        {"ComboOutputFormat", 31, 31},
        {"LetterBox", -1, 0},
        {"LetterBox", 2, -1},
        {"DropDownItems", 100, 47},
        {"DropDownItems", 10, 26},
        {"DropDownItems", 0, 26},
        {"DropDownItems", -5, 27},
        {"DropDownItems", 33, 33},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        Store stored = kDefaults;
        stored[c.name] = c.stored;
        Start s(stored);
        ASSERT_TRUE(s.started);
        EXPECT_EQ(s.store(), stored);
        auto& form1 = s.form1();
        if (std::string(c.name) == "DropDownItems") {
            EXPECT_EQ(s.form4().SpinEdit1.value(), c.expectedIndex);
            // The list's row count follows only when the shown value changed; else it keeps 26.
            EXPECT_EQ(form1.ComboOutputFormat.dropDownCount(),
                      c.expectedIndex == 27 ? 26 : c.expectedIndex);
            continue;
        }
        auto& combo =
            std::string(c.name) == "LetterBox" ? form1.ComboLetterBox : form1.ComboOutputFormat;
        EXPECT_EQ(combo.itemIndex(), c.expectedIndex);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(combo.text(), "");
        }
        // Closing stores the position as it is, -1 for no selection.
        ASSERT_TRUE(s.app.requestClose());
        EXPECT_EQ(s.store().at(c.name), Value(c.expectedIndex));
    }
}

TEST(SettingsLoad, AStoreThatCannotBeOpenedLeavesTheDefaultsSilently) {
    TestPlatform test;
    test.settings.failOpen = true;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    ASSERT_TRUE(app.Initialize());
    EXPECT_EQ(app.form1().EditOutputFolder.text(), "");
    EXPECT_EQ(app.form4().SpinEdit1.value(), 27);
    EXPECT_EQ(test.settings.openCount, 2);  // the load, then the rewrite it asks for
    EXPECT_TRUE(test.dialogs.messages.empty());
    EXPECT_TRUE(app.requestClose());
}

// Records every call on the store and fails the named operation.
class RecordingSettings : public MemorySettings {
  public:
    Status openKey(const std::string& key) override {
        log.push_back("open " + key);
        return MemorySettings::openKey(key);
    }
    Status readString(const std::string& name, std::string& value) override {
        return record("read " + name, MemorySettings::readString(name, value));
    }
    Status readInt(const std::string& name, int32_t& value) override {
        return record("read " + name, MemorySettings::readInt(name, value));
    }
    Status writeString(const std::string& name, const std::string& value) override {
        if (name == failWrite) {
            return record("write " + name, Status::Failed);
        }
        return record("write " + name, MemorySettings::writeString(name, value));
    }
    Status writeInt(const std::string& name, int32_t value) override {
        if (name == failWrite) {
            return record("write " + name, Status::Failed);
        }
        return record("write " + name, MemorySettings::writeInt(name, value));
    }
    Status closeKey() override {
        log.push_back("close");
        return MemorySettings::closeKey();
    }

    std::vector<std::string> log;
    std::string failWrite;

  private:
    Status record(std::string call, Status status) {
        static const char* const kNames[] = {"", " missing", " wrong type", " failed"};
        log.push_back(call + kNames[static_cast<int>(status)]);
        return status;
    }
};

struct RecordedStart {
    RecordingSettings settings;
    TestPlatform test;
    platform::Platform platform{test.loop, test.dialogs, test.shell, settings, test.system};
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{platform, encoder, decoder};
};

TEST(SettingsOrder, FirstStartReadsUntilTheFirstMissingValueThenWritesAllFiveInOrder) {
    RecordedStart s;
    ASSERT_TRUE(s.app.Initialize());
    const std::string key = app::kSettingsKey;
    EXPECT_EQ(s.settings.log,
              (std::vector<std::string>{
                  "open " + key, "read Output Folder missing", "read ComboOutputFormat missing",
                  "close", "open " + key, "write Output Folder", "write ComboOutputFormat",
                  "write Overwrite", "write DropDownItems", "write LetterBox", "close"}));
    EXPECT_EQ(s.settings.values, kDefaults);
}

TEST(SettingsOrder, AFailingWriteSkipsTheRestAndClosesTheKeyWithoutAMessage) {
    RecordedStart s;
    s.settings.values = kFull;
    ASSERT_TRUE(s.app.Initialize());
    s.settings.log.clear();
    s.settings.failWrite = "Overwrite";
    s.app.form1().EditOutputFolder.setText("/elsewhere");
    s.app.form1().ComboOutputFormat.userSelect(7);

    EXPECT_TRUE(s.app.requestClose());
    EXPECT_EQ(s.settings.log, (std::vector<std::string>{
                                  "open " + std::string(app::kSettingsKey), "write Output Folder",
                                  "write ComboOutputFormat", "write Overwrite failed", "close"}));
    // What was written before the failure is kept; the rest stays as it was.
    Store expected = kFull;
    expected["Output Folder"] = std::string("/elsewhere");
    expected["ComboOutputFormat"] = 7;
    EXPECT_EQ(s.settings.values, expected);
    EXPECT_TRUE(s.test.dialogs.messages.empty());
    EXPECT_TRUE(s.test.loop.quitRequested());
}

// The user's choices of one run reach the next start through the window's close button, and
// File > Exit leaves the store as the previous close wrote it.
TEST(SettingsAcrossStarts, CloseStoresTheChoicesAndExitDoesNot) {
    Store afterFirst;
    {
        Start first(kDefaults);
        first.test.dialogs.folderAnswers = {std::string("/home/ann/Converted")};
        first.form1().ButtonBrowseForFolder.userClick();
        first.form1().ComboOutputFormat.userSelect(14);
        first.form1().ComboLetterBox.userSelect(1);
        first.form1().SetGeneralOptions1.userClick();
        first.form4().CheckBoxOverWrite.userSetChecked(true);
        first.form4().SpinEdit1.userSetText("35");
        ASSERT_TRUE(first.app.requestClose());
        afterFirst = first.store();
    }
    const Store chosen = {{"Output Folder", std::string("/home/ann/Converted")},
                          {"ComboOutputFormat", 14},
                          {"Overwrite", 1},
                          {"DropDownItems", 35},
                          {"LetterBox", 1}};
    EXPECT_EQ(afterFirst, chosen);

    Store afterSecond;
    {
        Start second(afterFirst);
        EXPECT_EQ(shown(second), chosen);
        second.test.dialogs.folderAnswers = {std::string("/tmp/elsewhere")};
        second.form1().ButtonBrowseForFolder.userClick();
        ASSERT_EQ(second.form1().EditOutputFolder.text(), "/tmp/elsewhere");
        second.form1().Exit1.userClick();
        EXPECT_TRUE(second.test.loop.quitRequested());
        afterSecond = second.store();
    }
    Start third(afterSecond);
    EXPECT_EQ(third.form1().EditOutputFolder.text(), "/home/ann/Converted");
}

TEST(SettingsAcrossStarts, TheCommandLineNeitherReadsNorWritesTheStore) {
    TestPlatform test;
    test.settings.values = kFull;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder, app::Application::Options{false}};
    ASSERT_TRUE(app.Initialize());
    EXPECT_EQ(app.form1().EditOutputFolder.text(), "");
    app.form1().EditOutputFolder.setText("/cli/out");
    EXPECT_TRUE(app.requestClose());
    EXPECT_EQ(test.settings.openCount, 0);
    EXPECT_EQ(test.settings.values, kFull);
}

}  // namespace
}  // namespace tavero

namespace tavero {
namespace {

// The number of simultaneous conversions is a sixth value that stores written before it lack:
// whatever it holds, the five are read as they are and nothing is rewritten.
TEST(SettingsSimultaneous, ASixthValueMissingOfTheWrongTypeOrOutOfRangeReadsAsOne) {
    struct Case {
        const char* name;
        std::optional<Value> stored;
        int shown;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 1}, {"wrong type", Value(std::string("3")), 1},
        {"too large", Value(9), 1},   {"zero", Value(0), 1},
        {"present", Value(3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store stored = kFull;
        if (c.stored) {
            stored[app::kSimultaneousValue] = *c.stored;
        }
        Start s(stored);
        ASSERT_TRUE(s.started);
        EXPECT_EQ(s.form4().SpinEditSimultaneous.value(), c.shown);
        EXPECT_EQ(s.store(), stored);  // not rewritten
        Store five = s.store();
        five.erase(app::kSimultaneousValue);
        EXPECT_EQ(five, kFull);
        EXPECT_EQ(shown(s), kFull);
    }
}

TEST(SettingsSimultaneous, CloseWritesTheSixthValueOnlyWhenChosenOrAlreadyStored) {
    {
        Start s(kFull);
        ASSERT_TRUE(s.app.requestClose());
        EXPECT_EQ(s.store(), kFull);  // a store of one at a time stays as it was
    }
    Store afterChoice;
    {
        Start s(kFull);
        s.form4().SpinEditSimultaneous.userSetText("4");
        ASSERT_TRUE(s.app.requestClose());
        afterChoice = s.store();
        EXPECT_EQ(std::get<int32_t>(afterChoice.at(app::kSimultaneousValue)), 4);
    }
    {
        Start s(afterChoice);
        EXPECT_EQ(s.form4().SpinEditSimultaneous.value(), 4);
        s.form4().SpinEditSimultaneous.userSetText("1");
        ASSERT_TRUE(s.app.requestClose());
        EXPECT_EQ(std::get<int32_t>(s.store().at(app::kSimultaneousValue)), 1);
    }
}

}  // namespace
}  // namespace tavero
