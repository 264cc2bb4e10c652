/*
 * Applies parsed arguments to the window's controls and answers questions that depend on the
 * resulting rows. setControls looks up each value in the combo lists and throws UsageError when it
 * finds no match; addFiles then expands the given paths and hands them to the window's own add
 * button. Once rows exist, clashWithRun compares the log's path with their sources and outputs,
 * and printOptions prepares the ticked rows without converting them. Row statuses carry the
 * result: previewExitStatus reads what preparation left there.
 */
#include "cli/cli_setup.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "base/helpers.h"
#include "cli/cli_app.h"
#include "cli/report.h"
#include "convert/output_names.h"
#include "convert/output_options.h"
#include "profiles/catalogue.h"
#include "sources/source_list.h"

namespace tavero::cli {

namespace {

namespace fs = std::filesystem;
using window::TComboBox;
using window::TForm1;

// Case and outer blanks are ignored, but inner blanks count: " MP4 " matches "mp4", while "M P4"
// does not.
bool sameEntry(const std::string& entry, const std::string& value) {
    return base::lower(base::trim(entry)) == base::lower(base::trim(value));
}

// Even an empty first item leaves its two quotes in the text, so every later item gets the comma:
// a and b give "a", "b".
std::string quotedList(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "\"" : ", \"") + item + "\"";
    }
    return text;
}

bool isSeparator(const std::string& entry) {
    return entry.find(profiles::kSeparatorMark) != std::string::npos;
}

// --format given as a position in the drop-down; -1 when the value is not a number.
int formatPosition(const TForm1& form, const std::string& value) {
    const std::vector<std::string>& entries = form.ComboOutputFormat.items();
    const int count = static_cast<int>(entries.size());
    int position = -1;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, position);
    // The whole value must be digits to count as a position. "3gp" parses as 3 but stops at the g,
    // so it is looked up as text, and so is a number too large for int. "-1" does parse and is
    // refused by the range check below.
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        return -1;
    }
    if (position < 0 || position >= count) {
        throw UsageError("--format position " + value + " is outside the drop-down (0.." +
                         std::to_string(count - 1) + ")");
    }
    // Positions count separator lines too, so they agree with the indexes of the drop-down's
    // items.
    if (isSeparator(entries[static_cast<std::size_t>(position)])) {
        throw UsageError("--format position " + value +
                         " is a separator line, not an output format");
    }
    return position;
}

// The drop-down position of --format: a position in the drop-down or an entry's text, exactly
// or with other case and outer blanks.
int formatIndex(const TForm1& form, const std::string& value) {
    // A number is settled here, by a position or an exception, so an entry whose text is only
    // digits is never matched by its text.
    if (const int position = formatPosition(form, value); position >= 0) {
        return position;
    }
    const std::vector<std::string>& entries = form.ComboOutputFormat.items();
    const int count = static_cast<int>(entries.size());
    // The exact pass runs over the whole list first, so that of two entries differing only in case
    // the one typed exactly wins, even if it comes second.
    for (int i = 0; i < count; ++i) {
        if (entries[static_cast<std::size_t>(i)] == value) {
            if (isSeparator(value)) {
                break;
            }
            return i;
        }
    }
    for (int i = 0; i < count; ++i) {
        const std::string& entry = entries[static_cast<std::size_t>(i)];
        if (!isSeparator(entry) && sameEntry(entry, value)) {
            return i;
        }
    }
    throw UsageError("--format \"" + value +
                     "\" is not an output-format entry (see --list-formats for the entries)");
}

// The panel combos that the panel options set, in the order of kPanelOptionNames.
constexpr std::array<TComboBox TForm1::*, kPanelOptionNames.size()> kPanelOptionCombos{
    &TForm1::ComboVideoCodec,     &TForm1::ComboVideoSize,     &TForm1::ComboVideoBitrate,
    &TForm1::ComboVideoFramerate, &TForm1::ComboAudioCodec,    &TForm1::ComboAudioBitrate,
    &TForm1::ComboSamplingRate,   &TForm1::ComboAudioChannels, &TForm1::ComboAspectRatio};

// Chooses `value` in the combo of panel option `p`, as the user would.
void choosePanelEntry(TForm1& form, std::size_t p, const std::string& value) {
    TComboBox& combo = form.*kPanelOptionCombos[p];
    const std::vector<std::string>& items = combo.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const std::string& item) {
        return sameEntry(item, value);
    });
    if (found == items.end()) {
        const std::string profile = form.ComboOutputFormat.text();
        // An empty list gets its own message, since there would be no valid entries to quote.
        if (items.empty()) {
            throw UsageError(std::string(kPanelOptionNames[p]) + " \"" + value + "\": \"" +
                             profile + "\" offers no entries for it");
        }
        throw UsageError(std::string(kPanelOptionNames[p]) + " \"" + value +
                         "\" is not in the list of \"" + profile +
                         "\"; valid entries: " + quotedList(items));
    }
    // With entries that compare equal, the first one in the list is chosen.
    combo.userSelect(static_cast<int>(found - items.begin()));
}

bool isTicked(const TForm1& form, int row) {
    return form.ListView1.item(row).checked;
}

// Whether two paths name one file: the same existing file whatever links or spellings lead to
// it, or for a name not yet taken, the same name in the same folder.
bool sameFileOrName(const std::string& a, const std::string& b) {
    if (base::sameFile(a, b)) {
        return true;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(a, ec)) && fs::exists(fs::symlink_status(b, ec))) {
        return false;
    }
    const fs::path pa(a);
    const fs::path pb(b);
    // The folders are compared as files, not as text: if /link leads to /data, then /link/run.log
    // and /data/run.log are the same name even before either exists.
    return pa.filename() == pb.filename() &&
           base::sameFile(pa.parent_path().string(), pb.parent_path().string());
}

}  // namespace

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    // Normalising works on the text alone: "/a/b/../c/" becomes "/a/c/", and the loop then drops
    // the last slash. The size check keeps the root "/" from becoming empty.
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

void setControls(app::Application& application, const Arguments& args) {
    TForm1& form = application.form1();
    // The format is selected before the panel options, because their values are searched in the
    // lists the combos hold at that moment and the errors name the selected format.
    if (args.format) {
        form.ComboOutputFormat.userSelect(formatIndex(form, *args.format));
    }
    for (std::size_t p = 0; p < kPanelOptionNames.size(); ++p) {
        if (args.panel[p]) {
            choosePanelEntry(form, p, *args.panel[p]);
        }
    }
    if (args.volume) {
        form.TrackBar1.userSetPosition(*args.volume);
    }
    // The flags below can only tick a box; a flag that is not given leaves its box as it stands.
    if (args.overwrite) {
        application.form4().CheckBoxOverWrite.userSetChecked(true);
    }
    if (args.keepDate) {
        application.form4().CheckBoxKeepDate.userSetChecked(true);
    }
    if (args.copyFitting) {
        application.form4().CheckBoxCopyFitting.userSetChecked(true);
    }
}

// Each path is expanded on its own, so a message can name the argument it belongs to. The output
// folder's text goes into the expansion and must therefore be set before this call.
void addFiles(TForm1& form, TerminalPlatform& platform, const std::vector<std::string>& files) {
    std::vector<std::string> found;
    for (const std::string& file : files) {
        const std::string path = absolutePath(file);
        const sources::AddedPaths added =
            sources::expandDroppedPaths({path}, base::pathFromText(form.EditOutputFolder.text()));
        for (const sources::UnreadFolder& folder : added.unreadFolders) {
            std::fprintf(stderr,
                         "tavero-cli: the folder \"%s\" could not be read (%s): the files in it "
                         "are not added\n",
                         terminalText(folder.path).c_str(), folder.reason.c_str());
        }
        if (added.files.empty() && added.unreadFolders.empty()) {
            std::fprintf(stderr, "tavero-cli: the folder \"%s\" holds no media files\n",
                         terminalText(path).c_str());
        }
        found.insert(found.end(), added.files.begin(), added.files.end());
    }
    // The dialog's answer has to be in place before the click that asks for it; one click adds the
    // files of all arguments, in the order given.
    platform.dialogs.setFiles(std::move(found));
    form.ButtonAddFile.userClick();
}

int refuseLog(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "tavero-cli: cannot write the log \"%s\": %s\n", path.c_str(),
                 why.c_str());
    return kExitUsage;
}

// Returns the reason the log may not use this path, or an empty string. The rows and the controls
// that decide output names must be set up first.
std::string clashWithRun(const TForm1& form, const std::string& log) {
    // Unticked rows are checked here as well, because their files are sources in the list even if
    // they are not converted. Outputs matter only for ticked rows, which the second loop handles.
    for (int row = 0; row < form.ListView1.count(); ++row) {
        const std::string source = convert::pathFromText(form.ListView1.item(row).caption);
        if (base::sameFile(log, source)) {
            return "it is a source of this run";
        }
    }
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (!isTicked(form, row)) {
            continue;
        }
        const std::string source = convert::pathFromText(form.ListView1.item(row).caption);
        if (sameFileOrName(log, convert::chooseOutputFile(form, source).path)) {
            return "it would be the output of a row of this run";
        }
    }
    return {};
}

// Only a failed status counts, so a ticked row still without a status is fine in a preview,
// whereas after a conversion every ticked row has to be done.
int previewExitStatus(const TForm1& form) {
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (isTicked(form, row) && form.ListView1.item(row).status.failed()) {
            return kExitRowFailed;
        }
    }
    return kExitDone;
}

int printOptions(TForm1& form) {
    // The engine checks each record (in memory) as it would before converting; no task starts.
    std::vector<PreparedRow> prepared;
    // A row that cannot be prepared still gets an entry, with its status instead of options, and
    // the loop goes on to the next row.
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (!isTicked(form, row)) {
            continue;
        }
        const convert::PreparedTask task = convert::PrepareTask(form, row);
        PreparedRow entry;
        entry.source = convert::pathFromText(form.ListView1.item(row).caption);
        entry.output = task.outputPath;
        if (task.outcome == convert::PrepareOutcome::Ready) {
            entry.prepared = true;
            entry.options = task.options;
        } else {
            // A preparation that stopped part-way leaves the row as it was; the run would then
            // end the task at once and the row would read "Fail".
            if (task.outcome == convert::PrepareOutcome::Failed ||
                form.ListView1.item(row).status == window::RowStatus::None) {
                form.ListView1.setStatus(row, window::RowStatus::Fail);
            }
            // Read after the status may have been set to Fail above, so the printed text agrees
            // with the row.
            entry.status = form.ListView1.item(row).subItems[window::kStatus];
        }
        prepared.push_back(std::move(entry));
    }
    // The entries hold their own copies of the options, so the engine's tasks can be cleared
    // before printing.
    form.FFVCL->ClearTasks();
    printOut(preparedRowsJson(prepared));
    // The loop above left its failures in the rows: with three ticked rows and one failed, all
    // three are printed and the status is 1.
    return previewExitStatus(form);
}

}  // namespace tavero::cli
