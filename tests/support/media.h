// Media fixtures made at test time with the ffmpeg command, and an independent reader of the
// results (ffprobe).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavero::testing {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Runs a command through the shell; returns its exit status.
int runCommand(const std::string& command);
// Runs a command through the shell; returns what it printed, standard error included.
std::string commandOutput(const std::string& command);
// Quotes a path for the shell.
std::string shellQuote(const std::string& text);

// Makes `path` with ffmpeg from the given arguments (inputs and options, without the output),
// for example "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1". Made once per path: an
// existing file is kept. Returns the path. Throws when ffmpeg fails.
std::string makeMedia(const std::string& path, const std::string& ffmpegArgs);

// Ready-made sources: 1 s of 320x240 25 fps video with 44.1 kHz stereo audio in the container of
// the extension (".avi", ".mp4", ".mkv", ".mov", ...), or audio only (".mp3", ".wav").
std::string makeClip(const std::string& folder, const std::string& name);
std::string makeAudioClip(const std::string& folder, const std::string& name);

// A source holding more than one picture and one sound, as films and songs people keep do.
// The file tags every such source carries (kRichTags), with a creation time of
// 2019-06-01T12:34:56Z.
extern const std::map<std::string, std::string> kRichTags;
// 2 s of 320x240 H.264 at 25 fps in MKV, with two 48 kHz stereo AAC tracks (the first "eng",
// titled "English", marked default, a 440 Hz tone; the second "fre", titled "Français", a
// 660 Hz tone), an SRT subtitle track ("eng", two lines), two chapters ("Opening" 0-1 s,
// "Closing" 1-2 s) and kRichTags.
std::string makeRichSource(const std::string& folder, const std::string& name);
// 2 s of 44.1 kHz mono FLAC with kRichTags and a 64x64 PNG cover (an attached picture).
std::string makeTaggedSong(const std::string& folder, const std::string& name);

// A clip whose sound timestamps are damaged as a damaged file's are, at `folder`/`name` (an .flv
// name): 320x240 25 fps video with 44.1 kHz stereo AAC in FLV, whose tags keep the timestamps
// they are given. Its sound's first `steadySeconds` are stamped as they are; from there on its
// half-second pieces are stamped out of order, each even one half a second late and each odd
// one half a second early, so that they jump ahead and back: for 2 s of them 0.5-1.0 s,
// 0-0.5 s, 1.5-2.0 s, 1.0-1.5 s after `steadySeconds`. The clip lasts `steadySeconds` + 2 s.
// Without steady sound the pictures are stamped from 1 s on, so that the sound seems to start
// before them. Its samples and pictures are sound.
std::string makeDamagedSoundClip(const std::string& folder, const std::string& name,
                                 double steadySeconds = 0);

// What the ffmpeg command says when it decodes `path` to nothing at its "error" level: empty
// when it reads every packet and frame without fault (timestamps that step back included).
std::string decodeComplaints(const std::string& path);

// How long `path` plays, as ffprobe reads its packets: from the earliest one's start to the
// latest one's end (a container's own duration may count from 0 instead); -1 without packets.
double playingSpan(const std::string& path);

// Where the sound of `path` first stops running in step with its own length, as ffprobe reads
// its packets: a sound that starts more than `tolerance` seconds away from the pictures (their
// earliest packet; 0 without pictures), or a packet that starts that far from where the one
// before ended. Empty when there is no such place; "no sound" when it has none.
std::string soundBreak(const std::string& path, double tolerance);

// Sources damaged in the ways real files are, each answered by the media libraries with an error
// code of their own rather than a plain "invalid data": made from a fresh clip by changing the few
// bytes that matter.
enum class Damage {
    NewerMatroska,      // MKV claiming EBML numbers longer than 8 bytes: "not yet implemented"
    OggCutShort,        // Ogg cut inside its first page: end of file
    MatroskaCutShort,   // MKV cut inside its track headers: the reader's input/output error
    AsfUnknownStream,   // WMV with a stream of no known type: the reader's bare -1 (EPERM)
    TheoraHeaderCount,  // MKV whose Theora set-up headers are miscounted: the decoder's -1
    VorbisSetupHeader,  // MKV whose Vorbis set-up header is not one: invalid data (decoder)
};
// Writes the damaged source at `path` (its extension is the damage's container); returns `path`.
// Throws when the clip does not have the shape the damage expects.
std::string makeDamagedSource(Damage damage, const std::string& path);

// A named pipe at `path` that nothing writes to: opening it for reading waits for ever. Returns
// the path. Throws when it cannot be made.
std::string makeFifo(const std::string& path);

struct ProbedStream {
    std::map<std::string, std::string> fields;  // codec_name, codec_type, width, height,
                                                // r_frame_rate, avg_frame_rate, sample_rate,
                                                // channels, codec_tag_string, ...
    std::string get(const std::string& key) const;
};

struct Probe {
    bool ok = false;
    std::map<std::string, std::string> format;  // format_name, duration, ...
    std::vector<ProbedStream> streams;
    const ProbedStream* firstOfType(const std::string& type) const;
    double duration() const;
};

// Reads a file with ffprobe.
Probe probe(const std::string& path);
// The fields of ffprobe's flat output ("-of flat"): each key=value line, the value's quotes
// removed.
std::map<std::string, std::string> flatFields(const std::string& output);

// True when the file at `path` carries its index (the MP4 "moov" box) before its media ("mdat"),
// so that a player can start before the whole file has arrived.
bool indexBeforeMedia(const std::string& path);

}  // namespace tavero::testing
