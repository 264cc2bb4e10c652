#include "sources/source_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/helpers.h"
#include "sources/source_filter.h"

namespace tavero::sources {

using window::SubItem;
using window::TForm1;
using window::TListItem;

std::string FormatDuration(int64_t microseconds) {
    const int64_t s = microseconds / 1000000;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

std::string frameRateText(const engine::TRational& rate, char decimalSeparator) {
    if (rate.den == 0) {
        if (rate.num == 0) {
            return "NAN";
        }
        return rate.num < 0 ? "-INF" : "INF";
    }
    const double value = static_cast<double>(rate.num) / static_cast<double>(rate.den);
    // to_chars ignores the C locale, which a toolkit may have switched to the user's.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    std::string out(text, result.ptr);
    for (char& c : out) {
        if (c == '.') {
            c = decimalSeparator;
        }
    }
    return out;
}

std::string outputFormatTag(const std::string& comboText) {
    const std::string trimmed = base::trim(comboText);
    std::string_view text = trimmed;
    const auto star = text.find('*');
    if (star == std::string_view::npos || star + 2 >= text.size()) {
        return {};
    }
    std::string tag(text.substr(star + 2, 3));
    for (char& c : tag) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return tag;
}

namespace {

// Probes one file with the decoder and returns its row; nullopt when the decoder cannot open it.
std::optional<TListItem> probeRow(const TForm1& form, engine::TFFDecoder& decoder,
                                  const std::string& path) {
    if (!decoder.LoadFile(path, "")) {
        return std::nullopt;
    }
    TListItem row;
    row.caption = path;
    row.checked = true;

    const int streams = decoder.StreamCount();
    int video = 0;
    while (video < streams && !decoder.IsVideoStream(video)) {
        ++video;
    }
    // A source without a video stream (or whose stream cannot be read) leaves Video Size and
    // Framerate empty rather than showing the query's failure values.
    engine::TVideoStreamInfo info;
    if (video < streams && decoder.VideoStreamInfo(video, info)) {
        row.subItems[SubItem::kVideoSize] =
            std::to_string(info.Width) + "x" + std::to_string(info.Height);
        row.subItems[SubItem::kFramerate] =
            frameRateText(info.FrameRate, form.platform->system.decimalSeparator());
    }

    const engine::TFileStreamInfo file = decoder.FileStreamInfo();
    if (file.Duration != -1) {
        row.subItems[SubItem::kDuration] = FormatDuration(file.Duration);
    }
    row.subItems[SubItem::kOutput] = outputFormatTag(form.ComboOutputFormat.text());
    return row;
}

TListItem errorRow(const std::string& path, std::string reason) {
    TListItem row;
    row.caption = path;
    row.checked = true;
    row.status = window::RowStatus::Error;
    row.subItems[SubItem::kStatus] = row.status.caption();
    row.reason = reason.empty() ? "This file cannot be read: " + path : std::move(reason);
    return row;
}

// Probes the files in order and appends their rows, letting the window live between files.
void probeFiles(TForm1& form, const std::vector<std::string>& paths) {
    if (!form.FFDecoder) {
        return;
    }
    for (const std::string& path : paths) {
        std::optional<TListItem> row = probeRow(form, *form.FFDecoder, path);
        form.ListView1.add(row ? std::move(*row)
                               : errorRow(path, form.FFDecoder->lastErrorMessage()));
        form.ListView1.makeVisible(form.ListView1.count() - 1);
        form.platform->loop.processPendingEvents();
    }
}

// Runs `run` as an add run: nothing during a conversion or another add run; otherwise clears
// Status and Frames of every row and keeps AddFileInProgress set while `run` lasts.
template <typename Run>
void startAddRun(TForm1& form, Run&& run) {
    if (form.ConversionRunning) {
        return;
    }
    // A second request during a run changes nothing: the rows it would clear can only hold the
    // running add's own "Error" marks.
    if (form.AddFileInProgress) {
        return;
    }
    for (int i = 0; i < form.ListView1.count(); ++i) {
        form.ListView1.setStatus(i, window::RowStatus::None);
        form.ListView1.setSubItem(i, SubItem::kFrames, "");
        form.ListView1.setReason(i, "");
    }
    // What the last add run could not take is old news now. No row converts (the guard above
    // and the locked Add Files see to it), so the panel holds no time left.
    form.StatusBar1.setPanelText(window::kTimeLeftPanel, "");
    form.AddFileInProgress = true;
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{form.AddFileInProgress};
    run();
}

// The extensions ("avi", "mp4" ...) of every pattern of the source filter. Only "*.ext" patterns
// name one: the "*" of the filter's "All Files" choice adds nothing, so that a dropped folder
// still gives its media files alone.
const std::set<std::string>& mediaExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> found;
        const std::string_view filter = SourceFileFilter;
        std::size_t field = 0;
        std::size_t start = 0;
        while (start <= filter.size()) {
            std::size_t end = filter.find('|', start);
            if (end == std::string_view::npos) {
                end = filter.size();
            }
            // Fields alternate description and patterns.
            if (field % 2 == 1) {
                std::string_view patterns = filter.substr(start, end - start);
                std::size_t from = 0;
                while (from <= patterns.size()) {
                    std::size_t to = patterns.find(';', from);
                    if (to == std::string_view::npos) {
                        to = patterns.size();
                    }
                    std::string_view pattern = patterns.substr(from, to - from);
                    while (!pattern.empty() && pattern.front() == ' ') {
                        pattern.remove_prefix(1);
                    }
                    if (pattern.starts_with("*.") && pattern.size() > 2) {
                        found.insert(base::lower(std::string(pattern.substr(2))));
                    }
                    from = to + 1;
                }
            }
            ++field;
            start = end + 1;
        }
        return found;
    }();
    return extensions;
}

// Names compare without regard to case first, as file managers list them.
bool nameOrder(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string left = a.filename().string();
    const std::string right = b.filename().string();
    const std::string leftLower = base::lower(left);
    const std::string rightLower = base::lower(right);
    return leftLower != rightLower ? leftLower < rightLower : left < right;
}

// One walk through an added folder: what it gives, and what it leaves out.
struct FolderWalk {
    // The output folder; empty when there is none to leave out.
    std::string outputFolder;
    // The folder above the added one: names are shown from the added folder's own name down.
    std::filesystem::path shownFrom;
    AddedPaths& result;
};

// Why a folder could not be read, as part of a sentence ("permission denied"): the common
// causes in the program's own words, whatever language the system's messages are in.
std::string reasonText(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        return "permission denied";
    }
    if (ec == std::errc::no_such_file_or_directory) {
        return "it no longer exists";
    }
    if (ec == std::errc::io_error) {
        return "the device reported an input/output error";
    }
    std::string reason = ec.message();
    if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') {
        reason.front() = static_cast<char>(reason.front() - 'A' + 'a');
    }
    return reason;
}

void collectFolder(const std::filesystem::path& folder, FolderWalk& walk) {
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        // The entries read before the failure are still taken.
        walk.result.unreadFolders.push_back(
            {folder.string(), folder.lexically_relative(walk.shownFrom).string(), reasonText(ec)});
    }
    std::sort(entries.begin(), entries.end(), nameOrder);
    for (const std::filesystem::path& entry : entries) {
        const std::string name = entry.filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        // Linked folders are not followed, so that a link to a parent cannot loop.
        const auto linkStatus = std::filesystem::symlink_status(entry, ec);
        if (std::filesystem::is_directory(linkStatus)) {
            // The outputs of an earlier run are not sources of this one.
            if (!walk.outputFolder.empty() && base::sameFile(entry.string(), walk.outputFolder)) {
                continue;
            }
            collectFolder(entry, walk);
        } else if (std::filesystem::is_regular_file(entry, ec) && isMediaFileName(name)) {
            walk.result.files.push_back(entry.string());
        }
    }
}

}  // namespace

bool isMediaFileName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos &&
           mediaExtensions().count(base::lower(name.substr(dot + 1))) > 0;
}

AddedPaths expandDroppedPaths(const std::vector<std::string>& paths,
                              const std::string& outputFolder) {
    AddedPaths result;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::filesystem::path folder(path);
            if (!folder.has_filename()) {
                folder = folder.parent_path();  // "lib/" shows as "lib"
            }
            FolderWalk walk{outputFolder, folder.parent_path(), result};
            collectFolder(folder, walk);
        } else {
            result.files.push_back(path);
        }
    }
    return result;
}

std::string unreadFoldersNotice(const std::vector<UnreadFolder>& folders) {
    if (folders.empty()) {
        return {};
    }
    // Short, to fit the panel: the window cannot grow. Several folders are counted, with their
    // reason when they share it.
    const UnreadFolder& first = folders.front();
    if (folders.size() == 1) {
        return "Cannot read \"" + first.shownName + "\": " + first.reason;
    }
    const bool oneReason =
        std::all_of(folders.begin(), folders.end(),
                    [&](const UnreadFolder& folder) { return folder.reason == first.reason; });
    return "Cannot read " + std::to_string(folders.size()) + " folders" +
           (oneReason ? ": " + first.reason : std::string());
}

void AddSourceFiles(TForm1& form) {
    try {
        platform::OpenFilesRequest& options = form.OpenDialog1.options;
        options.filter = SourceFileFilter;
        options.filterIndex = 1;
        options.fileMustExist = true;
        options.hideReadOnly = true;
        options.resizable = true;
        options.multiSelect = true;
        const std::optional<std::vector<std::string>> paths =
            form.platform->dialogs.openFiles(options);
        if (paths) {
            probeFiles(form, *paths);
        }
    } catch (...) {
        // The run ends quietly; the rows added so far stay.
    }
    form.AddFileInProgress = false;
}

void ButtonAddFileClick(TForm1& form) {
    startAddRun(form, [&form] { form.BMDThread1.Start(); });
}

bool canAddDroppedFiles(const TForm1& form) {
    return form.ButtonAddFile.enabled() && !form.ConversionRunning && !form.AddFileInProgress;
}

void ListView1DropFiles(TForm1& form, const std::vector<std::string>& paths) {
    // Add Files is locked during a run, also between two rows: so are drops.
    if (!form.ButtonAddFile.enabled()) {
        return;
    }
    startAddRun(form, [&form, &paths] {
        try {
            const AddedPaths added =
                expandDroppedPaths(paths, base::pathFromText(form.EditOutputFolder.text()));
            form.StatusBar1.setPanelText(window::kTimeLeftPanel,
                                         unreadFoldersNotice(added.unreadFolders));
            probeFiles(form, added.files);
        } catch (...) {
            // As for Add Files: the run ends quietly and the rows added so far stay.
        }
    });
}

void DeleteSelectedItem1Click(TForm1& form) {
    if (form.AddFileInProgress) {
        return;
    }
    form.ListView1.remove(form.ListView1.selectedIndex());
}

void ClearAllItems1Click(TForm1& form) {
    if (form.AddFileInProgress || form.ConversionRunning) {
        return;
    }
    form.ListView1.clear();
}

void CheckAllItems1Click(TForm1& form) {
    for (int i = 0; i < form.ListView1.count(); ++i) {
        form.ListView1.setChecked(i, true);
    }
}

void UncheckAllItems1Click(TForm1& form) {
    for (int i = 0; i < form.ListView1.count(); ++i) {
        form.ListView1.setChecked(i, false);
    }
}

void connectSourceHandlers(TForm1& form) {
    form.ButtonAddFile.OnClick = [&form] { ButtonAddFileClick(form); };
    form.BMDThread1.OnStart = [&form] { AddSourceFiles(form); };
    form.ListView1.OnDropFiles = [&form](const std::vector<std::string>& paths) {
        ListView1DropFiles(form, paths);
    };
    form.ListView1.canDropFiles = [&form] { return canAddDroppedFiles(form); };
    form.ButtonRemove.OnClick = [&form] { DeleteSelectedItem1Click(form); };
    form.DeleteSelectedItem1.OnClick = [&form] { DeleteSelectedItem1Click(form); };
    form.ButtonClear.OnClick = [&form] { ClearAllItems1Click(form); };
    form.ClearAllItems1.OnClick = [&form] { ClearAllItems1Click(form); };
    form.CheckAllItems1.OnClick = [&form] { CheckAllItems1Click(form); };
    form.UncheckAllItems1.OnClick = [&form] { UncheckAllItems1Click(form); };
}

}  // namespace tavero::sources
