// The Help menu, the About box and its links, and the user guide shipped in the program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/help_links.h"
#include "app/run_log_file.h"
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TestPlatform;
using testing::TestRunLog;

// Drives the Help menu and the About box with simulated clicks on an application started over
// TestPlatform, then compares what reached the fake shell and dialogs with the expected targets
// and texts. The fixture sets the program folder before Initialize, and a failed start-up ends the
// test before its body runs. The two UserGuide tests need no application: they read help.html from
// disk and match its ids, links and headings with regular expressions.
struct HelpFixture : ::testing::Test {
    void SetUp() override {
        // A program folder without any help file in it.
        test.system.folder = "/nonexistent/tavero/";
        ASSERT_TRUE(app.Initialize());
    }
    // The order of the members matters: encoder is built from test.loop, and app from
    // test.platform, encoder and decoder. Destruction runs in reverse, so app ends before them and
    // before runLog, to which a test may leave form1 pointing.
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    TestRunLog runLog;
    app::Application app{test.platform, encoder, decoder};
};

TEST_F(HelpFixture, TheMenuAndTheAboutLinksOpenTheirTargetsWithoutAMessage) {
    window::TForm1& form1 = app.form1();
    window::TFormAbout& about = app.formAbout();
    form1.OpenHelpFile1.userClick();
    form1.VisitOurWebsite1.userClick();
    about.Label2.userClick();
    about.Label3.userClick();
    about.LabelLicences.userClick();

    const std::string site = TAVERO_WEBSITE_URL;
    // With an empty address the comparison below could pass while the links led nowhere.
    ASSERT_FALSE(site.empty());
    const std::string helpFile = "/nonexistent/tavero/" + app::helpFileName();
    // The shell records targets in click order and nothing clears the list in between, so one
    // comparison covers five clicks and would also show an extra one.
    EXPECT_EQ(test.shell.opened,
              (std::vector<std::string>{helpFile, site, site,
                                        std::string("mailto:") + TAVERO_SUPPORT_EMAIL, helpFile}));
    // The help file is missing: that is for the opener to report, not the program.
    EXPECT_TRUE(test.dialogs.messages.empty());
    // The links were clicked on a form that was never shown, and none of them may bring it up.
    EXPECT_FALSE(about.visible());
}

TEST_F(HelpFixture, OpenLogFileOpensTheLatestRunsLogOrSaysWhereLogsAreKept) {
    window::TForm1& form1 = app.form1();
    const std::string folder = app::defaultLogFolder();
    ASSERT_FALSE(folder.empty());
    const std::string noLog =
        "No conversion has been logged yet. Logs are kept in \"" + folder + "\".";
    struct Case {
        const char* when;
        platform::RunLogSink* sink;
        std::string latest;
        std::string opened;   // empty: nothing is opened
        std::string message;  // empty: no message
    };
    // Having no log takes two forms with the same message: no sink at all, and a sink whose latest
    // is empty.
    const std::vector<Case> cases = {
        {"a program without a run log", nullptr, "", "", noLog},
        {"no run logged yet", &runLog, "", "", noLog},
        {"a run logged", &runLog, folder + "/run-20260101-120000.log",
         folder + "/run-20260101-120000.log", ""},
    };
    for (const Case& c : cases) {
        // Both lists grow with each click. Without clearing them the second case would find two
        // messages where it asserts one.
        test.shell.opened.clear();
        test.dialogs.messages.clear();
        runLog.latest = c.latest;
        form1.runLog = c.sink;
        form1.OpenLogFile1.userClick();
        EXPECT_EQ(test.shell.opened, c.opened.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.opened})
            << c.when;
        if (c.message.empty()) {
            EXPECT_TRUE(test.dialogs.messages.empty()) << c.when;
            continue;
        }
        // Fatal on purpose: with an empty list the reads of messages[0] below would be out of
        // bounds.
        ASSERT_EQ(test.dialogs.messages.size(), 1u) << c.when;
        EXPECT_EQ(test.dialogs.messages[0].text, c.message) << c.when;
        EXPECT_EQ(test.dialogs.messages[0].caption, "Information") << c.when;
        EXPECT_EQ(test.dialogs.messages[0].icon, platform::MessageIcon::Information) << c.when;
    }
}

TEST_F(HelpFixture, AboutIsModalAndClosesWithOk) {
    window::TFormAbout& about = app.formAbout();
    EXPECT_EQ(about.Label1.caption(), "Tavero 3.6");
    EXPECT_EQ(about.SpeedButton1.caption(), "OK");

    int modalRuns = 0;
    bool visibleInside = false;
    // OK has to be clicked inside the handler, while the form is up, and visibleInside keeps the
    // state from just before that click. The lambda holds references to locals, so it may run only
    // during this test body.
    about.showModalHandler = [&] {
        // The view's modal run: shown until OK hides it.
        ++modalRuns;
        about.Show();
        visibleInside = about.visible();
        about.SpeedButton1.userClick();
    };
    app.form1().About1.userClick();
    EXPECT_EQ(modalRuns, 1);
    EXPECT_TRUE(visibleInside);
    EXPECT_FALSE(about.visible());
    EXPECT_TRUE(test.shell.opened.empty());
}

// Binary mode keeps line endings as they are, so two copies are compared byte for byte. A file
// that cannot be opened gives an empty string, just as an empty file does; callers have to check
// for that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

TEST(UserGuide, IsShippedInTheProgramFolderWithWorkingInternalLinks) {
    const std::string shipped = readFile(std::string(TAVERO_BIN_DIR) + "help.html");
    const std::string source = readFile(std::string(TAVERO_SOURCE_DIR) + "docs/help.html");
    // Two unreadable files would compare equal as empty strings, so the source is checked first.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(shipped, source);

    std::set<std::string> ids;
    // The blank before id keeps attributes that merely end in those letters, such as data-id, out
    // of the set.
    const std::regex idPattern(R"re(\sid="([^"]+)")re");
    for (std::sregex_iterator it(source.begin(), source.end(), idPattern), end; it != end; ++it) {
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "duplicate id " << (*it)[1];
    }
    // Only links that begin with # are taken; links to other pages are not checked here.
    const std::regex linkPattern(R"re(href="#([^"]+)")re");
    int links = 0;
    for (std::sregex_iterator it(source.begin(), source.end(), linkPattern), end; it != end;
         ++it, ++links) {
        EXPECT_TRUE(ids.count((*it)[1])) << "broken link #" << (*it)[1];
    }
    // Without a single match the loop above would pass having checked nothing.
    EXPECT_GT(links, 0);
}

// Every numbered section has its line in Contents, in the order and with the number it has on
// the page: a section added or moved without its Contents line shows here.
TEST(UserGuide, ContentsListsEverySectionInItsOrder) {
    const std::string source = readFile(std::string(TAVERO_SOURCE_DIR) + "docs/help.html");
    const std::size_t navStart = source.find("<nav>");
    const std::size_t navEnd = source.find("</nav>");
    ASSERT_NE(navStart, std::string::npos);
    ASSERT_NE(navEnd, std::string::npos);
    // The iterators below point into nav and body, so both are named strings rather than
    // temporaries. The body starts at the closing tag, which keeps the Contents lines out of the
    // search for sections.
    const std::string nav = source.substr(navStart, navEnd - navStart);
    const std::string body = source.substr(navEnd);

    std::vector<std::string> listed;
    const std::regex itemPattern(R"re(<li><a href="#([^"]+)">)re");
    for (std::sregex_iterator it(nav.begin(), nav.end(), itemPattern), end; it != end; ++it) {
        listed.push_back((*it)[1]);
    }
    std::vector<std::string> sections;
    const std::regex sectionPattern(R"re(<h2 id="([^"]+)">(\d+)\. )re");
    for (std::sregex_iterator it(body.begin(), body.end(), sectionPattern), end; it != end; ++it) {
        sections.push_back((*it)[1]);
        // The id is added first, so the size is already the number this heading must carry: the
        // third match has to read "3. ".
        EXPECT_EQ(std::stoi((*it)[2]), static_cast<int>(sections.size())) << (*it)[1];
    }
    // No section heading outside the pattern (without an id or a number).
    std::size_t headings = 0;
    // This counts each h2 whatever its attributes. A heading without a number is missing from
    // sections, and the two totals then differ.
    for (std::size_t at = body.find("<h2"); at != std::string::npos;
         at = body.find("<h2", at + 1)) {
        ++headings;
    }
    EXPECT_EQ(headings, sections.size());
    EXPECT_EQ(listed, sections);
    // The About box's "Help and licences" leads here.
    EXPECT_NE(std::find(sections.begin(), sections.end(), "licences"), sections.end());
}

}  // namespace
}  // namespace tavero
