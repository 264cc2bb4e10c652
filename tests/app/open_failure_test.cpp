// Everything the program hands to the desktop's opener: when the desktop reports that it could not
// open it, one message names the file, folder or address so that the user can open it by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/help_links.h"
#include "fake_engine.h"
#include "media.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TempDir;
using testing::TestPlatform;
using testing::TestRunLog;

// Clicks through eight ways of opening something, first with a fake shell that reports failure and
// then with one that succeeds, and checks the target, its kind and the message. The fixture
// prepares what the openers need: a Done row with an output file, an output folder and a run log.
// A failure must give exactly one message and a success none.
struct OpenFailureTest : ::testing::Test {
    void SetUp() override {
        // The expected help path is this folder with the file name put straight after it, so the
        // closing slash is needed.
        test.system.folder = "/opt/tavero/";
        ASSERT_TRUE(app.Initialize());
        app.form1().Show();
        app.FormShow();
        // This has to be an existing directory: for a missing one the menu item asks for a new
        // folder and opens nothing.
        app.form1().EditOutputFolder.setText(out.path().string());
        // The blank in the output file's name shows that the path reaches both the opener and the
        // message whole, without escaping.
        app.form1().ListView1.add(
            {"/in/clip.avi", true, {"", "", "", "MP4", "Done", "25"}, "/out/my clip.mp4"});
        app.form1().ListView1.setStatus(0, window::RowStatus::Done);
        runLog.latest = "/state/tavero/run-20260101-120000.log";
        app.form1().runLog = &runLog;
    }

    // The application uses test, encoder and decoder, and form1 keeps a pointer to runLog. All
    // four are declared before app so that they outlive it.
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    TestRunLog runLog;
    app::Application app{test.platform, encoder, decoder};
    TempDir out;
};

TEST_F(OpenFailureTest, EveryOpenerNamesItsTargetWhenTheDesktopCannotOpenIt) {
    window::TForm1& form = app.form1();
    window::TFormAbout& about = app.formAbout();
    const std::string site = app::websiteUrl();
    const std::string address = TAVERO_SUPPORT_EMAIL;
    const std::string help = "/opt/tavero/" + app::helpFileName();
    using platform::OpenTarget;
    struct Case {
        const char* opener;
        std::function<void()> act;
        std::string target;
        OpenTarget kind;  // only the web and mail links are addresses
        std::string message;
    };
    // What is opened and what is shown differ for the mail link: the shell gets "mailto:" and the
    // address, the message only the address. The advice at the end follows the target: a program,
    // the file manager, the browser or the mail program.
    const std::vector<Case> cases = {
        {"double click on a Done row", [&] { form.ListView1.userDblClick(0); }, "/out/my clip.mp4",
         OpenTarget::Path,
         "Could not open \"/out/my clip.mp4\". Open it with a program of your choice."},
        {"File > Open Output Folder", [&] { form.OpenOutputFolder1.userClick(); },
         out.path().string(), OpenTarget::Path,
         "Could not open the folder \"" + out.path().string() +
             "\". Open it with your file manager."},
        {"Help > Open Help File", [&] { form.OpenHelpFile1.userClick(); }, help, OpenTarget::Path,
         "Could not open \"" + help + "\". Open it with a program of your choice."},
        {"Help > Open Log File", [&] { form.OpenLogFile1.userClick(); }, runLog.latest,
         OpenTarget::Path,
         "Could not open \"" + runLog.latest + "\". Open it with a program of your choice."},
        {"Help > Visit Marvex Website", [&] { form.VisitOurWebsite1.userClick(); }, site,
         OpenTarget::Address,
         "Could not open \"" + site + "\". Open the address in your web browser."},
        {"the About box's web link", [&] { about.Label2.userClick(); }, site, OpenTarget::Address,
         "Could not open \"" + site + "\". Open the address in your web browser."},
        {"the About box's mail link", [&] { about.Label3.userClick(); }, "mailto:" + address,
         OpenTarget::Address,
         "Could not start an e-mail to \"" + address +
             "\". Write to that address with your mail program."},
        {"the About box's help link", [&] { about.LabelLicences.userClick(); }, help,
         OpenTarget::Path,
         "Could not open \"" + help + "\". Open it with a program of your choice."},
    };
    // The table runs twice, sixteen clicks in all, with only the shell's answer changed between
    // the passes.
    for (const bool opens : {false, true}) {
        test.shell.opens = opens;
        for (const Case& c : cases) {
            // The checks below expect exactly one entry, so what the previous click left has to go
            // first.
            test.shell.opened.clear();
            test.shell.openedAs.clear();
            test.dialogs.messages.clear();
            c.act();
            // This is checked in both passes: a failed opening is asked for once and not tried
            // again.
            EXPECT_EQ(test.shell.opened, std::vector<std::string>{c.target}) << c.opener;
            EXPECT_EQ(test.shell.openedAs, std::vector<OpenTarget>{c.kind}) << c.opener;
            if (opens) {
                EXPECT_TRUE(test.dialogs.messages.empty()) << c.opener;
                continue;
            }
            // A missing message must stop the test here, before messages[0] is read.
            ASSERT_EQ(test.dialogs.messages.size(), 1u) << c.opener;
            EXPECT_EQ(test.dialogs.messages[0].text, c.message) << c.opener;
            EXPECT_EQ(test.dialogs.messages[0].caption, "Information") << c.opener;
            EXPECT_EQ(test.dialogs.messages[0].icon, platform::MessageIcon::Information);
        }
    }
    // Nothing else was asked of the user along the way.
    EXPECT_TRUE(test.dialogs.folderRequests.empty());
    // The loop never clears folderRequests or questions, so these two checks cover all the clicks
    // above.
    EXPECT_TRUE(test.dialogs.questions.empty());
}

}  // namespace
}  // namespace tavero
