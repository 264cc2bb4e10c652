// The desktop's settings store: typed values in a file that is replaced as a whole, and what a
// start of the program does with a damaged or mistyped file.
#include "desktop/qt_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/application.h"
#include "app/settings_store.h"
#include "base/helpers.h"
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero {
namespace {

using desktop::QtSettingsBackend;
using namespace std::string_literals;
using Status = platform::SettingsBackend::Status;

std::string fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

void writeText(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

struct QtSettingsFixture : ::testing::Test {
    QTemporaryDir home;
    QString path() const { return home.filePath("config/MARVEX/Tavero.settings"); }
};

TEST_F(QtSettingsFixture, ValuesKeepTheirTypesFromOneInstanceToTheNext) {
    ASSERT_TRUE(home.isValid());
    const std::string folder = "/home/ann/\"Clips\" \\ 2024\nnext line – é";
    {
        QtSettingsBackend store(path());
        ASSERT_EQ(store.openKey(app::kSettingsKey), Status::Ok);
        EXPECT_EQ(store.writeString("Output Folder", folder), Status::Ok);
        EXPECT_EQ(store.writeInt("ComboOutputFormat", -1), Status::Ok);
        EXPECT_EQ(store.writeInt("DropDownItems", 47), Status::Ok);
        EXPECT_EQ(store.writeInt("Big", INT32_MIN), Status::Ok);
        // Nothing reaches the disk before the key is closed.
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(store.closeKey(), Status::Ok);
    }
    // The folder holds the settings file and nothing left over from writing it.
    EXPECT_EQ(QDir(home.filePath("config/MARVEX")).entryList(QDir::Files),
              QStringList{"Tavero.settings"});

    QtSettingsBackend store(path());
    ASSERT_EQ(store.openKey("Software\\MARVEX\\Tavero"), Status::Ok);
    std::string text;
    int32_t number = 0;
    EXPECT_EQ(store.readString("Output Folder", text), Status::Ok);
    EXPECT_EQ(text, folder);
    EXPECT_EQ(store.readInt("ComboOutputFormat", number), Status::Ok);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(store.readInt("DropDownItems", number), Status::Ok);
    EXPECT_EQ(number, 47);
    EXPECT_EQ(store.readInt("Big", number), Status::Ok);
    EXPECT_EQ(number, INT32_MIN);
    EXPECT_EQ(store.readInt("Output Folder", number), Status::WrongType);
    EXPECT_EQ(store.readString("DropDownItems", text), Status::WrongType);
    EXPECT_EQ(store.readInt("LetterBox", number), Status::Missing);
    EXPECT_EQ(store.closeKey(), Status::Ok);

    // Another key in the same file starts empty and leaves this one alone when written.
    ASSERT_EQ(store.openKey("\\Software\\MARVEX\\Other\\"), Status::Ok);
    EXPECT_EQ(store.readString("Output Folder", text), Status::Missing);
    EXPECT_EQ(store.writeInt("LetterBox", 1), Status::Ok);
    EXPECT_EQ(store.closeKey(), Status::Ok);
    ASSERT_EQ(store.openKey(app::kSettingsKey), Status::Ok);
    EXPECT_EQ(store.readInt("LetterBox", number), Status::Missing);
    EXPECT_EQ(store.readInt("DropDownItems", number), Status::Ok);
    EXPECT_EQ(store.closeKey(), Status::Ok);
}

// What a read of "a" under the key "K" gives for each file: the value, a line the program cannot
// read (kept, and WrongType for its value), or a file that is not text at all (Failed).
TEST_F(QtSettingsFixture, EachLineIsReadOnItsOwn) {
    struct Case {
        std::string text;
        Status status;
        int32_t value;
    };
    const Case cases[] = {
        {"", Status::Missing, 0},
        {"; only a comment\n", Status::Missing, 0},
        {"[K]\r\n\"a\"=dword:0000001f\r\n\"b\"=\"x\"\r\n", Status::Ok, 31},
        {"[K]\n\"a\"=dword:0000001f", Status::Ok, 31},         // no newline after the last line
        {"[K]\n\"a\"=dword:0000001\n", Status::WrongType, 0},  // seven digits
        {"[K]\n\"a\"=dword:0000001g\n", Status::WrongType, 0},
        {"[K]\n\"a\"=27\n", Status::WrongType, 0},
        {"[K]\n\"a\"=qword:0000000000000001\n", Status::WrongType, 0},  // a later version's type
        {"[K]\n\"a\"=\"open\n", Status::WrongType, 0},
        {"[K]\n\"a\"=\"bad \\q escape\"\n", Status::WrongType, 0},
        {"[K]\n\"a\"=dword:00000001\n\"a\"=hex:01\n", Status::WrongType,
         0},  // the last line counts
        {"[K]\n\"a\"=hex:01\n\"a\"=dword:00000002\n", Status::Ok, 2},
        // Lines of other shapes beside the value, above the first key, or a broken key line
        // (whose lines then stand before any key).
        {"[K]\nlayout=compact\n\"a\"=dword:00000003\n\"b\"=\n", Status::Ok, 3},
        {"\"a\"=dword:00000000\nversion 2\n[K]\n\"a\"=dword:00000004\n", Status::Ok, 4},
        {"[K\n\"a\"=dword:00000005\n", Status::Missing, 0},
        // Not text: damaged, whatever lines it holds.
        {"\x7f"
         "ELF\x02\x01\x01\0\0\0\n[K]\n\"a\"=dword:00000001\n"s,
         Status::Failed, 0},
        {"[K]\n\"a\"=dword:00000001\n\"b\"=\"\xff\xfe\"\n", Status::Failed, 0},
        {"[K]\n\"a\"=dword:00000001\n\"b\"=\"\xc0\xaf\"\n", Status::Failed, 0},  // overlong '/'
        {"\xff\xfe[\0K\0]\0\n\0"s, Status::Failed, 0},                           // UTF-16
    };
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/MARVEX")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(path(), c.text);
        QtSettingsBackend store(path());
        ASSERT_EQ(store.openKey("K"), Status::Ok);
        int32_t value = 0;
        EXPECT_EQ(store.readInt("a", value), c.status);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(store.closeKey(), Status::Ok);
    }
}

TEST_F(QtSettingsFixture, KeptLinesAndNamesThatAreNotTextSurviveAWrite) {
    const QtSettingsBackend::File file{
        {{std::nullopt, "version 2"}},
        {{"Software\\MARVEX\\Tavero",
          {{{"Output Folder", "/home/ann/\xff\xfe \"x\"\r\n\x01 \0 \xe2\x82 é"s},
            {"N", int32_t{-2}}},
           {{"Theme", "\"Theme\"=hex:01,02"}, {std::nullopt, "Layout=compact"}}}},
         {"Later", {{}, {{"W", "\"W\"=qword:0000000000000001"}}}}}};
    const std::string text = QtSettingsBackend::serialize(file);
    // The file stays text, however odd the folder's name.
    EXPECT_TRUE(base::isUtf8(text));
    EXPECT_EQ(text.find('\0'), std::string::npos);
    QtSettingsBackend::File back;
    ASSERT_TRUE(QtSettingsBackend::parse(text, back));
    EXPECT_EQ(back, file);

    // A written value takes the place of the line of its name; the other lines stay, in order.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/MARVEX")));
    writeText(path(), text);
    QtSettingsBackend store(path());
    ASSERT_EQ(store.openKey(app::kSettingsKey), Status::Ok);
    std::string theme;
    EXPECT_EQ(store.readString("Theme", theme), Status::WrongType);
    EXPECT_EQ(store.writeString("Theme", "dark"), Status::Ok);
    EXPECT_EQ(store.closeKey(), Status::Ok);
    EXPECT_EQ(fileText(path()),
              "; Tavero settings\n"
              "version 2\n"
              "[Later]\n"
              "\"W\"=qword:0000000000000001\n"
              "[Software\\MARVEX\\Tavero]\n"
              "\"N\"=dword:fffffffe\n"
              "\"Output Folder\"=\"/home/ann/\\xff\\xfe \\\"x\\\"\\r\\n\x01 \\x00 \\xe2\\x82 é\"\n"
              "\"Theme\"=\"dark\"\n"
              "Layout=compact\n");
}

// One start of the program on the real store.
struct StartOn {
    explicit StartOn(const QString& path) : store(path) { started = app.Initialize(); }
    QtSettingsBackend store;
    testing::TestPlatform test;
    platform::Platform platform{test.loop, test.dialogs, test.shell, store, test.system};
    testing::FakeEncoder encoder{test.loop};
    testing::FakeDecoder decoder;
    app::Application app{platform, encoder, decoder};
    bool started = false;
};

const char* const kRewritten =
    "; Tavero settings\n"
    "[Software\\MARVEX\\Tavero]\n"
    "\"ComboOutputFormat\"=dword:00000000\n"
    "\"DropDownItems\"=dword:0000001b\n"
    "\"LetterBox\"=dword:00000000\n"
    "\"Output Folder\"=\"\"\n"
    "\"Overwrite\"=dword:00000000\n";

TEST_F(QtSettingsFixture, FirstAndSecondStartOnACleanAccount) {
    {
        StartOn first(path());
        ASSERT_TRUE(first.started);
        EXPECT_EQ(fileText(path()), kRewritten);
        first.test.dialogs.folderAnswers = {std::string("/home/ann/Out")};
        first.app.form1().ButtonBrowseForFolder.userClick();
        first.app.form1().ComboOutputFormat.userSelect(5);
        ASSERT_TRUE(first.app.requestClose());
    }
    StartOn second(path());
    EXPECT_EQ(second.app.form1().EditOutputFolder.text(), "/home/ann/Out");
    EXPECT_EQ(second.app.form1().ComboOutputFormat.itemIndex(), 5);
    EXPECT_TRUE(second.test.dialogs.messages.empty());
}

// A file with lines this program does not know (from a later version, or edited by hand) and no
// newline at its end: the values it knows are read, and its other lines stay when it is written.
// A known value in a type this program does not know is a value of the wrong type: the reads stop
// there and the values are written again, the other lines kept.
TEST_F(QtSettingsFixture, LinesTheProgramDoesNotKnowKeepTheValuesBesideThem) {
    struct Case {
        const char* name;
        std::string file;
        std::string folder;
        int format;
        bool overwrite;
        int dropDownItems;
        int letterBox;
        int simultaneous;
        std::string afterStart;  // the file once the program has started
        std::string afterClose;  // and once the window has closed
    };
    const std::string later =
        "; Tavero settings\n"
        "[Software\\MARVEX\\Tavero]\n"
        "\"ComboOutputFormat\"=dword:00000005\n"
        "\"DropDownItems\"=dword:00000028\n"
        "\"Layout\"=hex:01,02\n"
        "\"LetterBox\"=dword:00000001\n"
        "\"Output Folder\"=\"/home/ann/Out\"\n"
        "\"Overwrite\"=dword:00000001\n"
        "\"SimultaneousConversions\"=dword:00000003\n"
        "Theme=dark\n"
        "[Software\\MARVEX\\Tavero\\Later]\n"
        "\"Window\"=qword:0000000000000001";
    const Case cases[] = {
        {"unknown lines and no last newline", later, "/home/ann/Out", 5, true, 40, 1, 3, later,
         "; Tavero settings\n"
         "[Software\\MARVEX\\Tavero]\n"
         "\"ComboOutputFormat\"=dword:00000005\n"
         "\"DropDownItems\"=dword:00000028\n"
         "\"LetterBox\"=dword:00000001\n"
         "\"Output Folder\"=\"/home/ann/Out\"\n"
         "\"Overwrite\"=dword:00000001\n"
         "\"SimultaneousConversions\"=dword:00000003\n"
         "\"Layout\"=hex:01,02\n"
         "Theme=dark\n"
         "[Software\\MARVEX\\Tavero\\Later]\n"
         "\"Window\"=qword:0000000000000001\n"},
        {"a known value in a type of a later version",
         "[Software\\MARVEX\\Tavero]\n"
         "\"Output Folder\"=\"/home/ann/Out\"\n"
         "\"ComboOutputFormat\"=dword:00000005\n"
         "\"Overwrite\"=qword:0000000000000001\n"
         "\"DropDownItems\"=dword:00000028\n"
         "\"Theme\"=hex:01\n",
         "/home/ann/Out", 5, false, 27, 0, 1,
         "; Tavero settings\n"
         "[Software\\MARVEX\\Tavero]\n"
         "\"ComboOutputFormat\"=dword:00000005\n"
         "\"DropDownItems\"=dword:0000001b\n"
         "\"LetterBox\"=dword:00000000\n"
         "\"Output Folder\"=\"/home/ann/Out\"\n"
         "\"Overwrite\"=dword:00000000\n"
         "\"Theme\"=hex:01\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(home.filePath("config/MARVEX")));
        writeText(path(), c.file);
        StartOn start(path());
        ASSERT_TRUE(start.started);
        const window::TForm1& form1 = start.app.form1();
        const window::TForm4& form4 = start.app.form4();
        EXPECT_EQ(form1.EditOutputFolder.text(), c.folder);
        EXPECT_EQ(form1.ComboOutputFormat.itemIndex(), c.format);
        EXPECT_EQ(form4.CheckBoxOverWrite.checked(), c.overwrite);
        EXPECT_EQ(form4.SpinEdit1.value(), c.dropDownItems);
        EXPECT_EQ(form1.ComboLetterBox.itemIndex(), c.letterBox);
        EXPECT_EQ(form4.SpinEditSimultaneous.value(), c.simultaneous);
        EXPECT_TRUE(start.test.dialogs.messages.empty());
        EXPECT_EQ(fileText(path()), c.afterStart);
        ASSERT_TRUE(start.app.requestClose());
        EXPECT_EQ(fileText(path()), c.afterClose.empty() ? c.afterStart : c.afterClose);
    }
}

TEST_F(QtSettingsFixture, ADamagedOrMistypedFileGivesTheDefaultsAndIsReplaced) {
    const char* const files[] = {
        // cut short in the middle of a line
        "; Tavero settings\n[Software\\MARVEX\\Tavero]\n\"ComboOutputFormat\"=dword:0000",
        // not a settings file at all
        "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR",
        // the folder stored as an integer
        "[Software\\MARVEX\\Tavero]\n\"Output Folder\"=dword:00000005\n"
        "\"ComboOutputFormat\"=dword:00000005\n\"Overwrite\"=dword:00000001\n"
        "\"DropDownItems\"=dword:00000028\n\"LetterBox\"=dword:00000001\n",
    };
    for (const char* damaged : files) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(QDir().mkpath(home.filePath("config/MARVEX")));
        writeText(path(), damaged);
        StartOn start(path());
        ASSERT_TRUE(start.started);
        EXPECT_EQ(start.app.form1().EditOutputFolder.text(), "");
        EXPECT_EQ(start.app.form1().ComboOutputFormat.itemIndex(), 0);
        EXPECT_FALSE(start.app.form4().CheckBoxOverWrite.checked());
        EXPECT_EQ(start.app.form4().SpinEdit1.value(), 27);
        EXPECT_TRUE(start.test.dialogs.messages.empty());
        EXPECT_EQ(fileText(path()), kRewritten);
    }
}

TEST_F(QtSettingsFixture, AStoreThatCannotBeWrittenReportsFailureAndTheProgramGoesOn) {
    // The configuration folder's place is taken by a plain file.
    writeText(home.filePath("config"), "not a folder");
    QtSettingsBackend store(path());
    ASSERT_EQ(store.openKey(app::kSettingsKey), Status::Ok);
    EXPECT_EQ(store.writeInt("Overwrite", 1), Status::Ok);
    EXPECT_EQ(store.closeKey(), Status::Failed);

    StartOn start(path());
    EXPECT_TRUE(start.started);
    EXPECT_EQ(start.app.form4().SpinEdit1.value(), 27);
    EXPECT_TRUE(start.app.requestClose());
}

TEST_F(QtSettingsFixture, AfterAStartThatCouldNotWriteALaterCloseWritesTheWholeStore) {
    writeText(home.filePath("config"), "not a folder");
    StartOn start(path());
    ASSERT_TRUE(start.started);
    EXPECT_EQ(start.app.form1().ComboOutputFormat.itemIndex(), 0);

    // The place is free again by the time the program closes.
    ASSERT_TRUE(QFile::remove(home.filePath("config")));
    start.app.form1().ComboOutputFormat.userSelect(5);
    ASSERT_TRUE(start.app.requestClose());
    EXPECT_TRUE(start.test.dialogs.messages.empty());

    QtSettingsBackend::File file;
    ASSERT_TRUE(QtSettingsBackend::parse(fileText(path()), file));
    const auto& values = file.keys["Software\\MARVEX\\Tavero"].values;
    EXPECT_EQ(values.size(), 5u);
    EXPECT_EQ(values.at("ComboOutputFormat"), QtSettingsBackend::Value(int32_t{5}));
}

}  // namespace
}  // namespace tavero
