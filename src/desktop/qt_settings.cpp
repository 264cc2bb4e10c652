#include "desktop/qt_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/helpers.h"

namespace tavero::desktop {

namespace {

// A settings file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kMaxFileSize = 1 << 20;
constexpr std::string_view kDwordPrefix = "dword:";

// "\Software\MARVEX\Tavero\" and "Software\MARVEX\Tavero" name the same key.
std::string normalizeKey(const std::string& key) {
    const auto first = key.find_first_not_of('\\');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = key.find_last_not_of('\\');
    return key.substr(first, last - first + 1);
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (const std::size_t length = base::utf8SequenceLength(text, at); length > 1) {
            out.append(text, at, length);
            at += length - 1;
            continue;
        } else if (length == 0 || c == '\0') {
            // Kept out of the file, which stays text.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned{static_cast<unsigned char>(c)});
            out += hex;
            continue;
        }
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a quoted text at pos; advances pos past the closing quote.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& text) {
    if (pos >= line.size() || line[pos] != '"') {
        return false;
    }
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++pos == line.size()) {
            return false;
        }
        switch (line[pos]) {
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 'x': {
                int byte = 0;
                for (int digit = 0; digit < 2; ++digit) {
                    const int value = ++pos < line.size() ? hexDigit(line[pos]) : -1;
                    if (value < 0) {
                        return false;
                    }
                    byte = byte * 16 + value;
                }
                text += static_cast<char>(byte);
                break;
            }
            default:
                return false;
        }
    }
    return false;  // no closing quote
}

bool readDword(std::string_view digits, int32_t& value) {
    if (digits.size() != 8) {
        return false;
    }
    uint32_t bits = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return false;
        }
        bits = (bits << 4) | static_cast<uint32_t>(digit);
    }
    value = static_cast<int32_t>(bits);
    return true;
}

bool parseEntry(std::string_view line, std::string& name, QtSettingsBackend::Value& value) {
    std::size_t pos = 0;
    if (!readQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    if (pos < line.size() && line[pos] == '"') {
        std::string text;
        if (!readQuoted(line, pos, text) || pos != line.size()) {
            return false;
        }
        value = std::move(text);
        return true;
    }
    const std::string_view rest = line.substr(pos);
    int32_t number = 0;
    if (!rest.starts_with(kDwordPrefix) || !readDword(rest.substr(kDwordPrefix.size()), number)) {
        return false;
    }
    value = number;
    return true;
}

// The name of the value a line gives, when it starts with one ("\"Name\"=").
std::optional<std::string> valueName(std::string_view line) {
    std::size_t pos = 0;
    std::string name;
    if (!readQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=') {
        return std::nullopt;
    }
    return name;
}

void forget(std::vector<QtSettingsBackend::KeptLine>& kept, const std::string& name) {
    std::erase_if(kept, [&](const QtSettingsBackend::KeptLine& line) { return line.name == name; });
}

enum class FileRead { Ok, Missing, Unreadable, TooLarge };

FileRead readFile(const QString& path, std::string& text) {
    QFile file(path);
    if (!file.exists()) {
        return FileRead::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return FileRead::Unreadable;
    }
    if (file.size() > kMaxFileSize) {
        return FileRead::TooLarge;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return FileRead::Unreadable;
    }
    text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return FileRead::Ok;
}

}  // namespace

bool QtSettingsBackend::parse(const std::string& text, File& file) {
    file = {};
    // Not text: a NUL byte (a picture, a program, UTF-16) or bytes that are not UTF-8.
    if (text.find('\0') != std::string::npos || !base::isUtf8(text)) {
        return false;
    }
    Section* section = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();  // the last line without its newline
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = &file.keys[normalizeKey(std::string(line.substr(1, line.size() - 2)))];
            continue;
        }
        std::vector<KeptLine>& kept = section != nullptr ? section->kept : file.beforeKeys;
        std::string name;
        Value value;
        if (section != nullptr && parseEntry(line, name, value)) {
            // A later line of the same name stands for the value, as a second write would.
            forget(kept, name);
            section->values[name] = std::move(value);
            continue;
        }
        KeptLine keptLine{valueName(line), std::string(line)};
        if (section != nullptr && keptLine.name) {
            section->values.erase(*keptLine.name);
        }
        kept.push_back(std::move(keptLine));
    }
    return true;
}

std::string QtSettingsBackend::serialize(const File& file) {
    std::string out = "; Tavero settings\n";
    for (const KeptLine& line : file.beforeKeys) {
        out += line.text + '\n';
    }
    for (const auto& [key, section] : file.keys) {
        out += '[' + key + "]\n";
        for (const auto& [name, value] : section.values) {
            appendQuoted(out, name);
            out += '=';
            if (const auto* text = std::get_if<std::string>(&value)) {
                appendQuoted(out, *text);
            } else {
                char digits[9];
                std::snprintf(
                    digits, sizeof digits, "%08x",
                    static_cast<unsigned>(static_cast<uint32_t>(std::get<int32_t>(value))));
                out += kDwordPrefix;
                out += digits;
            }
            out += '\n';
        }
        for (const KeptLine& line : section.kept) {
            out += line.text + '\n';
        }
    }
    return out;
}

QtSettingsBackend::QtSettingsBackend() {
#if defined(Q_OS_WIN)
    useRegistry_ = true;
#else
    filePath_ = defaultFilePath();
#endif
}

QtSettingsBackend::QtSettingsBackend(QString filePath) : filePath_(std::move(filePath)) {}

QtSettingsBackend::~QtSettingsBackend() = default;

QString QtSettingsBackend::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/MARVEX/Tavero.settings");
}

QtSettingsBackend::Status QtSettingsBackend::openKey(const std::string& key) {
    open_ = false;
    key_ = normalizeKey(key);
    pending_.clear();
    file_ = {};
    damaged_ = false;
    registry_.reset();
    if (useRegistry_) {
        // The key itself is created by the first write.
        registry_ = std::make_unique<QSettings>(
            QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromStdString(key_),
            QSettings::NativeFormat);
        if (registry_->status() != QSettings::NoError) {
            registry_.reset();
            return Status::Failed;
        }
        open_ = true;
        return Status::Ok;
    }
    std::string text;
    switch (readFile(filePath_, text)) {
        case FileRead::Ok:
            damaged_ = !parse(text, file_);
            break;
        case FileRead::Missing:
            break;
        case FileRead::TooLarge:
            damaged_ = true;
            break;
        case FileRead::Unreadable:
            // A file the user cannot read is left alone rather than replaced.
            return Status::Failed;
    }
    if (damaged_) {
        file_ = {};
    }
    open_ = true;
    return Status::Ok;
}

QtSettingsBackend::Status QtSettingsBackend::read(const std::string& name, Value& value) {
    if (!open_) {
        return Status::Failed;
    }
    if (const auto it = pending_.find(name); it != pending_.end()) {
        value = it->second;
        return Status::Ok;
    }
    if (registry_) {
        const QVariant stored = registry_->value(QString::fromStdString(name));
        if (registry_->status() != QSettings::NoError) {
            return Status::Failed;
        }
        if (!stored.isValid()) {
            return Status::Missing;
        }
        // REG_SZ reads as a string and REG_DWORD as an integer; other types fit neither.
        switch (stored.typeId()) {
            case QMetaType::QString:
                value = stored.toString().toStdString();
                return Status::Ok;
            case QMetaType::Int:
                value = static_cast<int32_t>(stored.toInt());
                return Status::Ok;
            case QMetaType::UInt:
                value = static_cast<int32_t>(stored.toUInt());
                return Status::Ok;
            default:
                return Status::WrongType;
        }
    }
    if (damaged_) {
        return Status::Failed;
    }
    const auto section = file_.keys.find(key_);
    if (section == file_.keys.end()) {
        return Status::Missing;
    }
    if (const auto it = section->second.values.find(name); it != section->second.values.end()) {
        value = it->second;
        return Status::Ok;
    }
    // A line of this name that could not be read: a type the program does not know.
    const std::vector<KeptLine>& kept = section->second.kept;
    const bool unreadable = std::any_of(kept.begin(), kept.end(),
                                        [&](const KeptLine& line) { return line.name == name; });
    return unreadable ? Status::WrongType : Status::Missing;
}

QtSettingsBackend::Status QtSettingsBackend::readString(const std::string& name,
                                                        std::string& value) {
    Value stored;
    const Status status = read(name, stored);
    if (status != Status::Ok) {
        return status;
    }
    const auto* text = std::get_if<std::string>(&stored);
    if (text == nullptr) {
        return Status::WrongType;
    }
    value = *text;
    return Status::Ok;
}

QtSettingsBackend::Status QtSettingsBackend::readInt(const std::string& name, int32_t& value) {
    Value stored;
    const Status status = read(name, stored);
    if (status != Status::Ok) {
        return status;
    }
    const auto* number = std::get_if<int32_t>(&stored);
    if (number == nullptr) {
        return Status::WrongType;
    }
    value = *number;
    return Status::Ok;
}

QtSettingsBackend::Status QtSettingsBackend::write(const std::string& name, Value value) {
    if (!open_) {
        return Status::Failed;
    }
    pending_[name] = std::move(value);
    return Status::Ok;
}

QtSettingsBackend::Status QtSettingsBackend::writeString(const std::string& name,
                                                         const std::string& value) {
    return write(name, value);
}

QtSettingsBackend::Status QtSettingsBackend::writeInt(const std::string& name, int32_t value) {
    return write(name, value);
}

QtSettingsBackend::Status QtSettingsBackend::closeKey() {
    if (!open_) {
        return Status::Failed;
    }
    open_ = false;
    Values written;
    written.swap(pending_);
    if (written.empty()) {
        registry_.reset();
        return Status::Ok;
    }
    if (registry_) {
        for (const auto& [name, value] : written) {
            const QString valueName = QString::fromStdString(name);
            if (const auto* text = std::get_if<std::string>(&value)) {
                registry_->setValue(valueName, QString::fromStdString(*text));
            } else {
                registry_->setValue(valueName, static_cast<int>(std::get<int32_t>(value)));
            }
        }
        registry_->sync();
        const bool ok = registry_->status() == QSettings::NoError;
        registry_.reset();
        return ok ? Status::Ok : Status::Failed;
    }

    Section& section = file_.keys[key_];
    for (auto& [name, value] : written) {
        forget(section.kept, name);
        section.values[name] = std::move(value);
    }
    const std::string text = serialize(file_);
    if (!QDir().mkpath(QFileInfo(filePath_).absolutePath())) {
        return Status::Failed;
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        return Status::Failed;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return Status::Failed;
    }
    if (!file.commit()) {
        return Status::Failed;
    }
    damaged_ = false;
    return Status::Ok;
}

}  // namespace tavero::desktop
