#include "convert/output_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/helpers.h"
#include "engine/engine.h"

namespace tavero::convert {

namespace fs = std::filesystem;

namespace {

constexpr char kPathSeparator = static_cast<char>(fs::path::preferred_separator);

bool isSeparator(char c) {
    return c == '/' || c == kPathSeparator;
}

// Where the file-name part of a path begins.
std::size_t nameStart(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) {
            return i;
        }
    }
    return 0;
}

// `path` without the extension of its file-name part (from the name's last "." on).
std::string withoutExtension(const std::string& path) {
    const std::size_t start = nameStart(path);
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && dot >= start ? path.substr(0, dot) : path;
}

// Whether anything holds the name: a file, a folder, a link (even one that leads nowhere).
bool nameTaken(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Whether `output` may be written over: it is a file (or a link to one), and neither the source
// of any row of the list nor a file this run has already written, under whatever name or link.
bool mayWriteOver(const window::TForm1& form, const std::string& output,
                  const std::vector<std::string>& written) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (status.type() == fs::file_type::not_found) {
        return true;  // a free name
    }
    if (ec || !fs::is_regular_file(fs::status(output, ec)) || ec) {
        return false;
    }
    for (const window::TListItem& row : form.ListView1.items()) {
        if (base::sameFile(output, pathFromText(row.caption))) {
            return false;
        }
    }
    for (const std::string& file : written) {
        if (base::sameFile(output, file)) {
            return false;
        }
    }
    return true;
}

bool overwriteAllowed(const window::TForm1& form) {
    return form.Form4 != nullptr && form.Form4->CheckBoxOverWrite.checked();
}

// Whether a row converting at the same time was given this name: its file appears only when
// it ends, so the name would otherwise look free.
bool reservedByRunningRow(const NamesInUse& inUse, const std::string& path) {
    return std::find(inUse.reserved.begin(), inUse.reserved.end(), path) != inUse.reserved.end();
}

// `first` itself, or the first of its "-1", "-2" ... names that `taken` does not claim.
template <typename Taken>
std::string firstFreeName(const std::string& first, Taken taken) {
    std::string candidate = first;
    for (long long n = 1; taken(candidate); ++n) {
        candidate = engine::numberedOutputName(first, n);
    }
    return candidate;
}

}  // namespace

std::string pathFromText(const std::string& text) {
    return base::pathFromText(text);
}

std::string MakeOutputFileName(const window::TForm1& form, const std::string& source) {
    return chooseOutputFile(form, source).path;
}

OutputFileChoice chooseOutputFile(const window::TForm1& form, const std::string& source,
                                  const NamesInUse& inUse) {
    std::string folder = pathFromText(form.EditOutputFolder.text());
    if (folder.empty() || !isSeparator(folder.back())) {
        folder += kPathSeparator;
    }
    // Built in place: GCC 12's -Wrestrict misfires on "." + std::string at -O3.
    std::string extension = base::lower(form.CurrentOutputFormat);
    extension.insert(extension.begin(), '.');
    const std::string name = source.substr(nameStart(source));
    const std::string output = withoutExtension(folder + name) + extension;

    if (overwriteAllowed(form)) {
        // Writing over the file being read would destroy the source; over another row's source
        // or an earlier row's output, a file the user did not ask to lose.
        if (!base::sameFile(output, source) && !reservedByRunningRow(inUse, output) &&
            mayWriteOver(form, output, inUse.written)) {
            return {output, true};
        }
    }
    return {firstFreeName(output,
                          [&inUse](const std::string& candidate) {
                              return nameTaken(candidate) || reservedByRunningRow(inUse, candidate);
                          }),
            false};
}

std::string UniqueOutputName(const std::string& path, const std::string& extension) {
    return firstFreeName(withoutExtension(path) + extension, nameTaken);
}

}  // namespace tavero::convert
