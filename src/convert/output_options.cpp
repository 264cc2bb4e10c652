#include "convert/output_options.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "convert/device_fit.h"
#include "profiles/catalogue.h"

namespace tavero::convert {

namespace fs = std::filesystem;

const std::array<VolumeStep, 11> AudioVolumeSteps{{
    {"0%", 1},
    {"20%", 50},
    {"40%", 100},
    {"60%", 150},
    {"80%", 200},
    {"100%", 255},
    {"120%", 300},
    {"140%", 350},
    {"160%", 400},
    {"180%", 450},
    {"200%", 600},
}};

const std::array<VideoCodecName, 4> VideoCodecNames{{
    {"h264", "libx264", ""},
    {"xvid", "mpeg4", "xvid"},
    {"divx", "mpeg4", "DIVX"},
    {"uncompress", "rawvideo", ""},
}};

const std::array<AudioCodecName, 7> AudioCodecNames{{
    {"aac", "libfaac", true},
    {"ac3", "ac3", false},
    {"mp3", "libmp3lame", false},
    {"mp2", "mp2", false},
    {"mpeg4aac", "libfaac", false},
    {"amr_nb", "libopencore_amrnb", false},
    {"vorbis", "libvorbis", true},
}};

namespace {

constexpr char kPathSeparator = static_cast<char>(fs::path::preferred_separator);

std::string trim(const std::string& text) {
    auto blank = [](unsigned char c) { return c <= ' '; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string codecKey(const std::string& choice) {
    return lower(trim(choice));
}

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

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Whether `output` may be written over: it is a file (or a link to one), and neither the source
// of any row of the list nor a file this run has already written, under whatever name or link.
bool mayWriteOver(const window::TForm1& form, const std::string& output) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (status.type() == fs::file_type::not_found) {
        return true;  // a free name
    }
    if (ec || !fs::is_regular_file(fs::status(output, ec)) || ec) {
        return false;
    }
    for (const window::TListItem& row : form.ListView1.items()) {
        if (sameFile(output, PathFromText(row.caption))) {
            return false;
        }
    }
    for (const std::string& written : form.RunOutputs) {
        if (sameFile(output, written)) {
            return false;
        }
    }
    return true;
}

bool overwriteAllowed(const window::TForm1& form) {
    return form.Form4 != nullptr && form.Form4->CheckBoxOverWrite.checked();
}

struct DiscPreset {
    const char* profile;
    engine::TOptionTargetType target;
    engine::TOptionNormType autoNorm;
};

// "PAL" and "NTSC" give their own norm; "Auto" gives PAL for every disc, since the discs' panels
// pair "Auto" with the PAL frame size.
constexpr DiscPreset kDiscPresets[] = {
    {"DVD - DVD Mpeg2 Format (*.mpg)", engine::ttDVD, engine::ntPAL},
    {"SVCD (*.mpg)", engine::ttSVCD, engine::ntPAL},
    {"VCD (*.mpg)", engine::ttVCD, engine::ntPAL},
};

void probeFrameSize(window::TForm1& form, const std::string& source) {
    form.ProbedFrameSize.clear();
    engine::TFFDecoder& decoder = *form.FFDecoder;
    if (!decoder.LoadFile(source, "")) {
        return;
    }
    const int streams = decoder.StreamCount();
    for (int stream = 0; stream < streams; ++stream) {
        if (decoder.IsVideoStream(stream)) {
            engine::TVideoStreamInfo info;
            decoder.VideoStreamInfo(stream, info);
            form.ProbedFrameSize = std::to_string(info.Width) + "x" + std::to_string(info.Height);
            return;
        }
    }
}

// Steps after the derivation: this layer's own settings, laid over it.
void applyOwnRules(window::TForm1& form, int row) {
    engine::TOutputOptions& options = form.OutputOptions;

    options.VideoTag.clear();
    const VideoCodecChoice video = MapVideoCodec(form.ComboVideoCodec.text());
    options.VideoCodec = video.codec;
    if (!video.tag.empty()) {
        options.VideoTag = video.tag;
    }
    const AudioCodecChoice audio = MapAudioCodec(form.ComboAudioCodec.text());
    options.AudioCodec = audio.codec;
    if (audio.experimental) {
        options.ExtOptions = kExperimentalLine + options.ExtOptions;
    }

    options.FrameRate = FrameRateFromChoice(form);
    options.AudioVolume = form.AudioVolumeSetting;

    switch (form.ComboAspectRatio.itemIndex()) {
        case 1:
            options.FrameAspectRatio = "4:3";
            break;
        case 2:
            options.FrameAspectRatio = "16:9";
            break;
        default:
            break;
    }

    if (form.ComboVideoSize.text() == "Original Video Size") {
        options.FrameSize = form.ProbedFrameSize;
    }
    if (form.ProbedFrameSize.empty()) {
        options.FrameSize = "640x480";
    }

    const bool stereo = form.ComboAudioChannels.text() == "Stereo";
    options.AudioChannels = stereo ? 2 : 1;

    if (form.ListView1.item(row).subItems[window::kOutput] == "3GP") {
        options.AudioChannels = stereo ? 2 : 1;
        options.AudioCodec = stereo ? "libfaac" : "libopencore_amrnb";
        options.AudioBitrate = 12200;
        options.AudioSampleRate = 8000;
    }

    const std::string profile = form.ComboOutputFormat.text();
    const std::string rate = form.ComboVideoFramerate.text();
    for (const DiscPreset& disc : kDiscPresets) {
        if (profile == disc.profile) {
            options.TargetType = disc.target;
            if (rate == "Auto") {
                options.NormType = disc.autoNorm;
            } else if (rate == "PAL") {
                options.NormType = engine::ntPAL;
            } else if (rate == "NTSC") {
                options.NormType = engine::ntNTSC;
            }
        }
    }

    if (form.ComboVideoCodec.text().empty() && form.ComboVideoSize.text().empty()) {
        options.DisableVideo = true;
    }
}

// Whether a row converting at the same time was given this name: its file appears only when
// it ends, so the name would otherwise look free.
bool reservedByRunningRow(const window::TForm1& form, const std::string& path) {
    for (const window::TForm1::RunSlot& slot : form.RunSlots) {
        if (slot.running && slot.outputPath == path) {
            return true;
        }
    }
    return false;
}

// Marks the row "Fail" with the engine's reason, or `fallback` when the engine gives none.
void failRow(window::TForm1& form, engine::TFFEncoder& encoder, int row,
             const std::string& fallback) {
    std::string reason = encoder.LastErrorMessage();
    form.ListView1.setSubItem(row, window::kStatus, "Fail");
    form.ListView1.setReason(row, reason.empty() ? fallback : std::move(reason));
}

}  // namespace

void TrackBar1Change(window::TForm1& form) {
    const int position =
        std::clamp(form.TrackBar1.position(), 0, static_cast<int>(AudioVolumeSteps.size()) - 1);
    const VolumeStep& step = AudioVolumeSteps[static_cast<std::size_t>(position)];
    form.LabelVolume.setCaption(step.label);
    form.AudioVolumeSetting = step.value;
}

VideoCodecChoice MapVideoCodec(const std::string& choice) {
    const std::string key = codecKey(choice);
    for (const VideoCodecName& row : VideoCodecNames) {
        if (key == row.key) {
            return {row.codec, row.tag};
        }
    }
    return {key, ""};
}

AudioCodecChoice MapAudioCodec(const std::string& choice) {
    const std::string key = codecKey(choice);
    for (const AudioCodecName& row : AudioCodecNames) {
        if (key == row.key) {
            return {row.codec, row.experimental};
        }
    }
    return {key, false};
}

std::string PathFromText(const std::string& text) {
#ifdef _WIN32
    return trim(text);
#else
    return text;
#endif
}

std::string MakeOutputFileName(const window::TForm1& form, const std::string& source) {
    return ChooseOutputFile(form, source).path;
}

OutputFileChoice ChooseOutputFile(const window::TForm1& form, const std::string& source) {
    std::string folder = PathFromText(form.EditOutputFolder.text());
    if (folder.empty() || !isSeparator(folder.back())) {
        folder += kPathSeparator;
    }
    // Built in place: GCC 12's -Wrestrict misfires on "." + std::string at -O3.
    std::string extension = lower(form.CurrentOutputFormat);
    extension.insert(extension.begin(), '.');
    const std::string name = source.substr(nameStart(source));

    if (overwriteAllowed(form)) {
        const std::string output = withoutExtension(folder + name) + extension;
        // Writing over the file being read would destroy the source; over another row's source
        // or an earlier row's output, a file the user did not ask to lose.
        if (!sameFile(output, source) && !reservedByRunningRow(form, output) &&
            mayWriteOver(form, output)) {
            return {output, true};
        }
    }
    if (form.SideBySide) {
        const std::string first = withoutExtension(folder + name) + extension;
        std::string candidate = first;
        for (long long n = 1; nameTaken(candidate) || reservedByRunningRow(form, candidate); ++n) {
            candidate = engine::NumberedOutputName(first, n);
        }
        return {candidate, false};
    }
    return {UniqueOutputName(folder + name, extension), false};
}

std::string UniqueOutputName(const std::string& path, const std::string& extension) {
    const std::string first = withoutExtension(path) + extension;
    std::string candidate = first;
    for (long long n = 1; nameTaken(candidate); ++n) {
        candidate = engine::NumberedOutputName(first, n);
    }
    return candidate;
}

std::string FrameRateFromChoice(const window::TForm1& form) {
    try {
        const std::string text = form.ComboVideoFramerate.text();
        const std::string choice = lower(trim(text));
        if (choice == "auto" || choice == "ntsc") {
            return "29.97";
        }
        if (choice == "pal") {
            return "25";
        }
        const std::size_t blank = text.find(' ');
        return blank == std::string::npos ? std::string() : text.substr(0, blank);
    } catch (const std::exception&) {
        return "25";
    }
}

PreparedTask PrepareTask(window::TForm1& form, int row) {
    return PrepareTask(form, row, *form.FFVCL);
}

PreparedTask PrepareTask(window::TForm1& form, int row, engine::TFFEncoder& encoder) {
    PreparedTask result;
    try {
        const std::string source = PathFromText(form.ListView1.item(row).caption);
        const OutputFileChoice output = ChooseOutputFile(form, source);
        result.outputPath = output.path;

        encoder.ClearTasks();
        engine::TInputOptions input;
        input.FileName = source;
        result.taskIndex = encoder.AddTask(source, input);
        if (result.taskIndex < 0) {
            failRow(form, encoder, row, "This file cannot be read: " + source);
            result.outcome = PrepareOutcome::Failed;
            return result;
        }

        const std::string folder = form.platform ? form.platform->system.programFolder() : "";
        if (form.FFDecoder == nullptr || !form.FFDecoder->LoadAVLib(folder)) {
            if (form.platform) {
                form.platform->dialogs.messageBox(kLibrariesMissingMessage, "Information",
                                                  platform::MessageIcon::Information);
            }
            result.outcome = PrepareOutcome::LibrariesMissing;
            return result;
        }
        probeFrameSize(form, source);

        form.OutputOptions = engine::TOutputOptions{};
        form.OutputOptions.VideoFilters.clear();
        profiles::DeriveOutputOptions(form);
        applyOwnRules(form, row);
        // The device's limits are its pictures': a source without pictures has none to fit,
        // and their encoder lines would reach only the sound encoder, which refuses some.
        std::vector<std::string> deviceNotes;
        if (!form.ProbedFrameSize.empty()) {
            deviceNotes = ApplyDeviceLimits(form.ComboOutputFormat.text(), form.OutputOptions);
        }
        form.OutputOptions.ReplaceExisting = output.replaceExisting;

        if (!encoder.SetOutputFile(result.taskIndex, result.outputPath, form.OutputOptions)) {
            failRow(form, encoder, row, "The settings of this format cannot be used for this file");
            encoder.RemoveTask(result.taskIndex);
            result.outcome = PrepareOutcome::Failed;
            return result;
        }
        // The engine's notes, then what was changed to fit the device.
        std::vector<std::string> notes = encoder.LastNotes();
        notes.insert(notes.end(), deviceNotes.begin(), deviceNotes.end());
        std::string note;
        for (const std::string& line : notes) {
            note += (note.empty() ? "" : "\n") + line;
        }
        form.ListView1.setNote(row, std::move(note));
        result.outcome = PrepareOutcome::Ready;
    } catch (const std::exception& e) {
        // The task starts as far as it got and fails; this is the first reason, and stays.
        form.ListView1.setReason(row, std::string("The settings could not be read: ") + e.what());
        result.outcome = PrepareOutcome::Error;
    }
    return result;
}

}  // namespace tavero::convert
