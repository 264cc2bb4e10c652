// The per-user settings store on the desktop.
//
// On Windows the values live in the registry under HKEY_CURRENT_USER (the key given to openKey,
// "\Software\MARVEX\Tavero\" for the program), strings as REG_SZ and integers as REG_DWORD.
// Elsewhere they live in a small typed text file in the user's configuration folder
// (MARVEX/Tavero.settings under the folder QSettings uses, ~/.config on Linux):
//
//   ; Tavero settings
//   [Software\MARVEX\Tavero]
//   "Output Folder"="/home/ann/Videos"
//   "ComboOutputFormat"=dword:00000000
//
// Names and strings are quoted with \\, \", \n and \r escaped, and a NUL or a byte that is not
// part of UTF-8 text written as \xNN; integers are 32-bit, written as eight hexadecimal digits.
// The last line may lack its newline.
//
// A line the program cannot read (a value of a type it does not know, such as one a later
// version wrote, a value it cannot read, a line of another shape) is kept: its values beside it
// are read as usual, and when the file is written again the line follows its section's values, in
// the order such lines came, in its own section (or before the first, where it stood). When the
// line starts with a value's name, reading that value gives WrongType until the program writes
// it; the written value then takes the line's place. Comments (";") and blank lines are not kept:
// the file always starts with the program's own comment line.
//
// The file is replaced as a whole when a key is closed after writing (QSaveFile), so a crash or a
// full disk leaves the previous file in place. A file that is not text is damaged: larger than
// 1 MiB, or holding a NUL byte or bytes that are not UTF-8 (a picture, a program, a file in UTF-16,
// random bytes). Every read of a damaged file reports Failed, and the next close after writing
// replaces it with what was written.
//
// Not thread-safe: use one instance from the user-interface thread.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/platform.h"

class QSettings;

namespace tavero::desktop {

class QtSettingsBackend : public platform::SettingsBackend {
  public:
    // The user's own store: the registry on Windows, defaultFilePath() elsewhere.
    QtSettingsBackend();
    // A typed file at filePath, on any system.
    explicit QtSettingsBackend(QString filePath);
    ~QtSettingsBackend() override;

    QtSettingsBackend(const QtSettingsBackend&) = delete;
    QtSettingsBackend& operator=(const QtSettingsBackend&) = delete;

    Status openKey(const std::string& key) override;
    Status readString(const std::string& name, std::string& value) override;
    Status readInt(const std::string& name, int32_t& value) override;
    Status writeString(const std::string& name, const std::string& value) override;
    Status writeInt(const std::string& name, int32_t value) override;
    Status closeKey() override;

    // The settings file in the user's configuration folder.
    static QString defaultFilePath();

    using Value = std::variant<std::string, int32_t>;
    using Values = std::map<std::string, Value>;
    // A line kept as it was read, without its line end; `name` is the value it names, if any.
    struct KeptLine {
        std::optional<std::string> name;
        std::string text;
        bool operator==(const KeptLine&) const = default;
    };
    struct Section {
        Values values;
        std::vector<KeptLine> kept;
        bool operator==(const Section&) const = default;
    };
    struct File {
        std::vector<KeptLine> beforeKeys;  // kept lines above the first key
        std::map<std::string, Section> keys;
        bool operator==(const File&) const = default;
    };

    // The file format, exposed for tests. parse returns false for a damaged text.
    static bool parse(const std::string& text, File& file);
    static std::string serialize(const File& file);

  private:
    Status read(const std::string& name, Value& value);
    Status write(const std::string& name, Value value);

    bool useRegistry_ = false;
    QString filePath_;
    bool open_ = false;
    std::string key_;
    // File store: the whole file as read at openKey, with this session's writes applied.
    File file_;
    bool damaged_ = false;
    // Values written since openKey, applied at closeKey.
    Values pending_;
    std::unique_ptr<QSettings> registry_;
};

}  // namespace tavero::desktop
