// The Additional Options dialog, its drop-down row count and the output-folder picker.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/options_dialog.h"
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TestPlatform;

// Checks the Additional Options dialog and the output-folder picker by acting on form1 and form4
// and reading the effect on the forms or in the recorded requests. Start-up takes its values from
// the fake settings, so the fixture fills them before Initialize. Picker answers are queued in
// folderAnswers beforehand and used one per request; an empty answer, or none queued, counts as
// cancelling.
constexpr const char* kHeadline = "Choose the required output directory below :";

struct OptionsFixture : ::testing::Test {
    void SetUp() override {
        // The folder is stored as a string and the other four values as integers. Later tests
        // expect "/stored/out" to stay until a pick is confirmed.
        test.settings.values = {{"Output Folder", std::string("/stored/out")},
                                {"ComboOutputFormat", 0},
                                {"Overwrite", 0},
                                {"DropDownItems", 27},
                                {"LetterBox", 0}};
        ASSERT_TRUE(app.Initialize());
    }
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    window::TForm1& form1() { return app.form1(); }
};

TEST_F(OptionsFixture, TheDialogIsShownModelessAndHiddenByDoneKeepingItsState) {
    window::TForm4& form4 = app.form4();
    EXPECT_FALSE(form4.visible());
    form1().SetGeneralOptions1.userClick();
    EXPECT_TRUE(form4.visible());
    EXPECT_TRUE(form4.stayOnTop());
    // Modeless: the main window goes on working while the dialog is up.
    test.dialogs.folderAnswers = {std::string("/while/open")};
    form1().ButtonBrowseForFolder.userClick();
    EXPECT_EQ(form1().EditOutputFolder.text(), "/while/open");

    form4.CheckBoxOverWrite.userSetChecked(true);
    form4.Button1.userClick();
    EXPECT_FALSE(form4.visible());
    // Done only hides the form. The same object is shown again, which is why the tick is still
    // there.
    form1().SetGeneralOptions1.userClick();
    EXPECT_TRUE(form4.visible());
    EXPECT_TRUE(form4.CheckBoxOverWrite.checked());
}

TEST_F(OptionsFixture, TheSpinValueSetsTheOutputFormatListsRowCount) {
    // The limits are 26 and 47: "100" comes down to 47 and "3" goes up to 26. "31.5" is not cut to
    // 31 but counts as no whole number, so it gives 26.
    struct Case {
        const char* typed;
        int value;
    };
    // Out of range is clamped; a text that is no whole number reads as the minimum.
    const Case cases[] = {{"40", 40},  {"100", 47},  {"+30", 30}, {"3", 26},
                          {"abc", 26}, {"31.5", 26}, {"", 26},    {"-7", 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Several cases in a row expect 26. Going back to 33 first makes sure that the text typed
        // next is what set the value.
        app.form4().SpinEdit1.userSetText("33");
        app.form4().SpinEdit1.userSetText(c.typed);
        EXPECT_EQ(app.form4().SpinEdit1.value(), c.value);
        EXPECT_EQ(form1().ComboOutputFormat.dropDownCount(), c.value);
    }
}

TEST_F(OptionsFixture, ThePickerPreselectsTheLastFolderPickedInThisRun) {
    // The stored folder is shown but not preselected: the picker starts without a folder.
    test.dialogs.folderAnswers = {std::nullopt, std::string("/home/ann/A"), std::nullopt,
                                  std::string("/home/ann/B"), std::nullopt};
    // The answers are cancel, A, cancel, B, cancel. Each request preselects the last folder
    // confirmed before it, so the requests at index 2 and 3 both show A, and only the one at index
    // 4 shows B.
    for (int i = 0; i < 5; ++i) {
        form1().ButtonBrowseForFolder.userClick();
    }
    ASSERT_EQ(test.dialogs.folderRequests.size(), 5u);
    const char* const preselected[] = {"Select Output Directory", "Select Output Directory",
                                       "/home/ann/A", "/home/ann/A", "/home/ann/B"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(test.dialogs.folderRequests[i].headline, kHeadline) << i;
        EXPECT_EQ(test.dialogs.folderRequests[i].preselect, preselected[i]) << i;
    }
    // Cancelling changed nothing; the last confirmed folder is shown.
    EXPECT_EQ(form1().EditOutputFolder.text(), "/home/ann/B");
    EXPECT_TRUE(test.dialogs.messages.empty());
}

TEST_F(OptionsFixture, CancellingTheFirstPickLeavesTheStoredFolder) {
    // No answer is queued, so this pick ends as a cancelled one.
    form1().ButtonBrowseForFolder.userClick();
    EXPECT_EQ(test.dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(form1().EditOutputFolder.text(), "/stored/out");
    EXPECT_EQ(form1().BrowseForFolder1.folderName, "Select Output Directory");
}

TEST_F(OptionsFixture, TheBrowseButtonDoesNothingWhileARowIsConverted) {
    form1().ConversionRunning = true;
    test.dialogs.folderAnswers = {std::string("/never")};
    // The button stays enabled during a conversion, so the click itself has to be ignored.
    EXPECT_TRUE(form1().ButtonBrowseForFolder.enabled());
    form1().ButtonBrowseForFolder.userClick();
    EXPECT_TRUE(test.dialogs.folderRequests.empty());
    EXPECT_EQ(form1().EditOutputFolder.text(), "/stored/out");

    // Between rows the flag is down and the picker opens again.
    form1().ConversionRunning = false;
    // The answer queued above was not used by the ignored click, so this click receives it.
    form1().ButtonBrowseForFolder.userClick();
    EXPECT_EQ(form1().EditOutputFolder.text(), "/never");
}

}  // namespace
}  // namespace tavero
