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
// Names and strings are quoted with \\, \", \n and \r escaped; integers are 32-bit, written as
// eight hexadecimal digits. The file is replaced as a whole when a key is closed after writing
// (QSaveFile), so a crash or a full disk leaves the previous file in place. A file that cannot be
// parsed is treated as damaged: every read of it reports Failed, and the next close after writing
// replaces it with what was written.
//
// Not thread-safe: use one instance from the user-interface thread.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <variant>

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
    using Sections = std::map<std::string, Values>;

    // The file format, exposed for tests. parse returns false for a damaged text.
    static bool parse(const std::string& text, Sections& sections);
    static std::string serialize(const Sections& sections);

  private:
    Status read(const std::string& name, Value& value);
    Status write(const std::string& name, Value value);

    bool useRegistry_ = false;
    QString filePath_;
    bool open_ = false;
    std::string key_;
    // File store: the whole file as read at openKey, with this session's writes applied.
    Sections sections_;
    bool damaged_ = false;
    // Values written since openKey, applied at closeKey.
    Values pending_;
    std::unique_ptr<QSettings> registry_;
};

}  // namespace tavero::desktop
