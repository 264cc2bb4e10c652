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
#include "fake_engine.h"
#include "test_platform.h"

namespace tavero {
namespace {

using desktop::QtSettingsBackend;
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

TEST_F(QtSettingsFixture, TheFileFormatIsStrict) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"; only a comment\n", true},
        {"[K]\r\n\"a\"=dword:0000001f\r\n\"b\"=\"x\"\r\n", true},
        {"[K]\n\"a\"=dword:0000001", false},    // cut short inside the last line
        {"[K]\n\"a\"=dword:0000001\n", false},  // seven digits
        {"[K]\n\"a\"=dword:0000001g\n", false},
        {"[K]\n\"a\"=27\n", false},
        {"[K]\n\"a\"=\"open\n", false},
        {"[K]\n\"a\"=\"bad \\q escape\"\n", false},
        {"[K]\n\"a\"=\"x\" trailing\n", false},
        {"\"a\"=dword:00000000\n", false},  // before any key
        {"[K\n", false},
        {"\x7f\x45\x4c\x46\x02\x01\n", false},
    };
    for (const Case& c : cases) {
        QtSettingsBackend::Sections sections;
        EXPECT_EQ(QtSettingsBackend::parse(c.text, sections), c.valid) << c.text;
    }
    QtSettingsBackend::Sections sections{
        {"Software\\MARVEX\\Tavero",
         {{"Output Folder", std::string("C:\\Videos \"x\"\r\n")}, {"N", int32_t{-2}}}}};
    QtSettingsBackend::Sections back;
    ASSERT_TRUE(QtSettingsBackend::parse(QtSettingsBackend::serialize(sections), back));
    EXPECT_EQ(back, sections);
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

    QtSettingsBackend::Sections sections;
    ASSERT_TRUE(QtSettingsBackend::parse(fileText(path()), sections));
    const auto& values = sections["Software\\MARVEX\\Tavero"];
    EXPECT_EQ(values.size(), 5u);
    EXPECT_EQ(values.at("ComboOutputFormat"), QtSettingsBackend::Value(int32_t{5}));
}

}  // namespace
}  // namespace tavero
