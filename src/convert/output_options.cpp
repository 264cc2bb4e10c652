/*
 * Turns the choices in the settings panel into the output record for one list row and registers
 * that row as a task with an encoder. PrepareTask picks the output name, adds the source, probes
 * its picture size, derives the record from the panel, lays this layer's rules and the device
 * limits over it, then hands it to the encoder. The steps share the form: the probe leaves its
 * result in ProbedFrameSize and the record is assembled in OutputOptions, so rows sharing a form
 * must be prepared one after another. How far a row got comes back as its outcome.
 */
#include "convert/output_options.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/helpers.h"
#include "convert/device_fit.h"
#include "convert/output_names.h"
#include "profiles/catalogue.h"
#include "profiles/device_limits.h"
#include "profiles/panels.h"

namespace tavero::convert {

// Each row is the panel's name in lower case, the encoder, and the four-character code to write,
// empty for none. "xvid" and "divx" share the mpeg4 encoder and differ only in that code, so rules
// that look at the encoder name treat them alike.
const std::array<VideoCodecName, 7> VideoCodecNames{{
    {"h264", "libx264", ""},
    {"xvid", "mpeg4", "xvid"},
    {"divx", "mpeg4", "DIVX"},
    {"uncompress", "rawvideo", ""},
    // Apple's players take HEVC in MP4 only under "hvc1" (parameter sets in the header);
    // containers without four-character codes ignore it.
    {"hevc", "libx265", "hvc1"},
    {"vp9", "libvpx-vp9", ""},
    {"av1", "libaom-av1", ""},
}};

// The flag marks choices that need kExperimentalLine in the encoder options. "aac" and "mpeg4aac"
// name the same encoder, but only "aac" carries the flag.
const std::array<AudioCodecName, 9> AudioCodecNames{{
    {"aac", "libfaac", true},
    {"ac3", "ac3", false},
    {"mp3", "libmp3lame", false},
    {"mp2", "mp2", false},
    {"mpeg4aac", "libfaac", false},
    {"amr_nb", "libopencore_amrnb", false},
    {"vorbis", "libvorbis", true},
    {"opus", "libopus", false},
    {"flac", "flac", false},
}};

namespace {

// The tables are compared with exact equality, so their keys must stay in lower case without outer
// blanks: " H264 " is looked up as "h264".
std::string codecKey(const std::string& choice) {
    return base::lower(base::trim(choice));
}

// Needs a non-null FFDecoder, which PrepareTask checks first. The size is cleared before loading,
// so a source that fails to open or has no video stream leaves it empty instead of keeping the
// previous row's. The first video stream decides.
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
    // Both codecs are set before the 3GP rule below, which replaces the sound encoder chosen here.
    const VideoCodecChoice video = mapVideoCodec(form.ComboVideoCodec.text());
    options.VideoCodec = video.codec;
    if (!video.tag.empty()) {
        options.VideoTag = video.tag;
    }
    const AudioCodecChoice audio = mapAudioCodec(form.ComboAudioCodec.text());
    options.AudioCodec = audio.codec;
    if (audio.experimental) {
        // Put in front, so the lines the derivation wrote are kept and follow it.
        options.ExtOptions = kExperimentalLine + options.ExtOptions;
    }

    options.FrameRate = FrameRateFromChoice(form);
    options.AudioVolume = form.AudioVolumeSetting;

    // Any other index keeps the aspect ratio the derivation left.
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

    // The source's size is written out as numbers so that the device limits can judge it: a
    // 1920x1080 source on a device limited to 640x480 is scaled by 1/3 and becomes 640x360.
    if (form.ComboVideoSize.text() == "Original Video Size") {
        options.FrameSize = form.ProbedFrameSize;
    }
    // An empty probe replaces whatever size was set before, a chosen one included.
    if (form.ProbedFrameSize.empty()) {
        options.FrameSize = "640x480";
    }

    const std::string channels = form.ComboAudioChannels.text();
    const bool stereo = channels == "Stereo";
    // "Original" leaves the channels as the source has them.
    options.AudioChannels = channels == profiles::kOriginalSound
                                ? engine::TOutputOptions{}.AudioChannels
                            : stereo ? 2
                                     : 1;

    // Decided by the output format stored in the row, not by the profile now shown in the panel.
    if (form.ListView1.item(row).subItems[window::kOutput] == "3GP") {
        options.AudioCodec = stereo ? "libfaac" : "libopencore_amrnb";
        options.AudioBitrate = 12200;
        options.AudioSampleRate = 8000;
    }

    // A rate other than these three leaves the norm as the derivation set it.
    if (const profiles::DiscFormat* disc = profiles::chosenDiscFormat(form)) {
        options.TargetType = disc->target;
        const std::string rate = form.ComboVideoFramerate.text();
        if (rate == "Auto") {
            options.NormType = disc->autoNorm;
        } else if (rate == "PAL") {
            options.NormType = engine::ntPAL;
        } else if (rate == "NTSC") {
            options.NormType = engine::ntNTSC;
        }
    }

    // Both boxes must be empty to turn the pictures off. The device limits are then skipped too,
    // as they find no video encoder to fit.
    if (form.ComboVideoCodec.text().empty() && form.ComboVideoSize.text().empty()) {
        options.DisableVideo = true;
    }
}

// Marks the row "Fail" with the engine's reason, or `fallback` when the engine gives none.
void failRow(window::TForm1& form, engine::TFFEncoder& encoder, int row,
             const std::string& fallback) {
    std::string reason = encoder.lastErrorMessage();
    form.ListView1.setStatus(row, window::RowStatus::Fail);
    form.ListView1.setReason(row, reason.empty() ? fallback : std::move(reason));
}

}  // namespace

// A name the table lacks passes through in lower case as the encoder name itself, without a code;
// an empty choice gives an empty encoder name.
VideoCodecChoice mapVideoCodec(const std::string& choice) {
    const std::string key = codecKey(choice);
    for (const VideoCodecName& row : VideoCodecNames) {
        if (key == row.key) {
            return {row.codec, row.tag};
        }
    }
    return {key, ""};
}

AudioCodecChoice mapAudioCodec(const std::string& choice) {
    const std::string key = codecKey(choice);
    for (const AudioCodecName& row : AudioCodecNames) {
        if (key == row.key) {
            return {row.codec, row.experimental};
        }
    }
    return {key, false};
}

std::string FrameRateFromChoice(const window::TForm1& form) {
    try {
        const std::string text = form.ComboVideoFramerate.text();
        const std::string choice = base::lower(base::trim(text));
        if (choice == "auto") {
            // A disc's "Auto" picks its norm (applyOwnRules), which sets the rate.
            return profiles::chosenDiscFormat(form) ? "29.97" : engine::kSourceFrameRate;
        }
        if (choice == "ntsc") {
            return "29.97";
        }
        if (choice == "pal") {
            return "25";
        }
        // The number is what stands before the first blank: "23.976 fps" gives "23.976". A text
        // without a blank gives an empty rate. The cut is made on the untrimmed text, so a leading
        // blank gives an empty rate as well.
        const std::size_t blank = text.find(' ');
        return blank == std::string::npos ? std::string() : text.substr(0, blank);
    } catch (const std::exception&) {
        return "25";
    }
}

std::string engineFailureMessage(const std::string& reason) {
    return reason.empty() ? std::string(kLibrariesMissingMessage)
                          : "The media engine cannot be loaded: " + reason;
}

// For a row prepared on its own: it uses the form's encoder, and no name counts as written or
// reserved.
PreparedTask PrepareTask(window::TForm1& form, int row) {
    return PrepareTask(form, row, *form.FFVCL, NamesInUse{});
}

PreparedTask PrepareTask(window::TForm1& form, int row, engine::TFFEncoder& encoder,
                         const NamesInUse& inUse) {
    PreparedTask result;
    // Set once OutputOptions has been reset for this row; before that the form still holds an
    // earlier row's record, which must not be reported as this one's.
    bool assembling = false;
    try {
        const std::string source = pathFromText(form.ListView1.item(row).caption);
        const OutputFileChoice output = chooseOutputFile(form, source, inUse);
        result.outputPath = output.path;

        // Earlier tasks are dropped, so the encoder passed in must not hold any that are still
        // needed.
        encoder.ClearTasks();
        engine::TInputOptions input;
        input.FileName = source;
        result.taskIndex = encoder.AddTask(source, input);
        if (result.taskIndex < 0) {
            failRow(form, encoder, row, "This file cannot be read: " + source);
            result.errorDetails = encoder.lastErrorDetails();
            result.outcome = PrepareOutcome::Failed;
            return result;
        }

        const std::string folder = form.platform ? form.platform->system.programFolder() : "";
        if (form.FFDecoder == nullptr || !form.FFDecoder->LoadAVLib(folder)) {
            if (form.platform) {
                const std::string reason =
                    form.FFDecoder ? form.FFDecoder->lastErrorMessage() : std::string();
                form.platform->dialogs.messageBox(engineFailureMessage(reason), "Information",
                                                  platform::MessageIcon::Information);
            }
            // The row's status and reason are left alone here; the failure concerns the engine,
            // not this file.
            result.outcome = PrepareOutcome::LibrariesMissing;
            return result;
        }
        probeFrameSize(form, source);

        form.OutputOptions = engine::TOutputOptions{};
        form.OutputOptions.VideoFilters.clear();
        assembling = true;
        // The order matters: the own rules overwrite derived values, and the device limits after
        // them read the encoder name and frame size those rules settle.
        profiles::DeriveOutputOptions(form);
        applyOwnRules(form, row);
        // The device's limits are its pictures': a source without pictures has none to fit,
        // and their encoder lines would reach only the sound encoder, which refuses some.
        std::vector<std::string> deviceNotes;
        if (!form.ProbedFrameSize.empty()) {
            deviceNotes = applyDeviceLimits(form.ComboOutputFormat.text(), form.OutputOptions);
        }
        form.OutputOptions.replaceExisting = output.replaceExisting;
        form.OutputOptions.keepSourceDate =
            form.Form4 != nullptr && form.Form4->CheckBoxKeepDate.checked();
        // Copying is for the profiles that are no disc, and only without a letter box, which
        // the pictures would need drawn in.
        form.OutputOptions.copyFittingStreams =
            form.Form4 != nullptr && form.Form4->CheckBoxCopyFitting.checked() &&
            profiles::chosenDiscFormat(form) == nullptr && form.ComboLetterBox.itemIndex() <= 0;
        // A device plays one sound track, whatever its container could hold.
        form.OutputOptions.singleSoundTrack =
            profiles::findDeviceLimits(form.ComboOutputFormat.text()) != nullptr;

        // The record must be complete by now, since this call passes it to the encoder.
        if (!encoder.SetOutputFile(result.taskIndex, result.outputPath, form.OutputOptions)) {
            failRow(form, encoder, row, "The settings of this format cannot be used for this file");
            result.errorDetails = encoder.lastErrorDetails();
            encoder.RemoveTask(result.taskIndex);
            result.outcome = PrepareOutcome::Failed;
            return result;
        }
        // The engine's notes, then what was changed to fit the device.
        std::vector<std::string> notes = encoder.lastNotes();
        notes.insert(notes.end(), deviceNotes.begin(), deviceNotes.end());
        std::string note;
        for (const std::string& line : notes) {
            note += (note.empty() ? "" : "\n") + line;
        }
        form.ListView1.setNote(row, std::move(note));
        // Copied because the next row prepared on this form resets the shared record.
        result.options = form.OutputOptions;
        result.outcome = PrepareOutcome::Ready;
    } catch (const std::exception& e) {
        // The task starts as far as it got and fails; this is the first reason, and stays.
        form.ListView1.setReason(row, std::string("The settings could not be read: ") + e.what());
        // Unlike failRow, this path does not set the row's status. The task index and output path
        // keep whatever values they had reached.
        result.outcome = PrepareOutcome::Error;
        // The record as far as it was assembled, for the log.
        if (assembling) {
            result.options = form.OutputOptions;
        }
    }
    return result;
}

}  // namespace tavero::convert
