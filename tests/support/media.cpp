/*
 * Makes media files for tests with the ffmpeg command-line tool, spoils some of them on purpose,
 * and measures files with ffmpeg and ffprobe. The functions that make clips build an argument
 * string and hand it to makeMedia, which runs the tool unless the file is already there; the
 * damaging ones then patch or cut the bytes of a finished clip. The measuring functions run a tool
 * through a pipe and pick values out of the lines it prints. Both tools must be on the PATH, and
 * the quoting relies on a POSIX shell.
 */
#include "media.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavero::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        path_ = base / ("tavero-test-" + std::to_string(random()));
        std::error_code ec;
        // True only when this call made the folder, so a name already taken leads to another draw
        // and two runs never share a folder.
        if (fs::create_directory(path_, ec)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the owner's rights to the folder, and remove_all could not empty
    // it then. The error codes keep both calls from throwing out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoted part is closed, an
            // escaped quote added and a new part opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1) {
        return -1;
    }
    // std::system returns a wait status, from which the exit code has to be extracted. A command
    // killed by a signal has none and gives -1, as does one that could not be launched.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string makeMedia(const std::string& path, const std::string& ffmpegArgs) {
    // An existing file is returned whatever the arguments are, so different content needs a
    // different path. `ffmpegArgs` goes to the shell as it is; paths within it must already be
    // quoted.
    if (fs::exists(path)) {
        return path;
    }
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs + " " + shellQuote(path);
    if (runCommand(command) != 0) {
        throw std::runtime_error("ffmpeg failed: " + command);
    }
    return path;
}

// Names no codecs, so ffmpeg chooses the container and the codecs by the extension of `name`.
std::string makeClip(const std::string& folder, const std::string& name) {
    return makeMedia((fs::path(folder) / name).string(),
                     "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                     "-ac 2 -pix_fmt yuv420p -shortest");
}

std::string makeAudioClip(const std::string& folder, const std::string& name) {
    return makeMedia((fs::path(folder) / name).string(),
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2");
}

const std::map<std::string, std::string> kRichTags{
    {"title", "Harbour Lights"},
    {"artist", "The Test Band"},
    {"album_artist", "The Test Band"},
    {"album", "Night Songs"},
    {"track", "3/10"},
    {"disc", "1/2"},
    {"date", "2019"},
    {"genre", "Ambient"},
    {"composer", "A. Composer"},
    {"comment", "Made for the tests"},
    {"copyright", "2019 The Test Band"},
    {"description", "A film with two languages"},
};

namespace {

// The tags and chapters of the rich sources, as an FFmpeg metadata file in `folder`.
std::string writeRichMetadata(const std::string& folder) {
    const fs::path path = fs::path(folder) / "rich-metadata.txt";
    std::ofstream out(path, std::ios::binary);
    out << ";FFMETADATA1\n";
    for (const auto& [key, value] : kRichTags) {
        out << key << '=' << value << '\n';
    }
    // The time base makes START and END milliseconds: the chapters cover 0 to 1 s and 1 to 2 s,
    // which fits the two-second sources.
    out << "creation_time=2019-06-01T12:34:56.000000Z\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Closing\n";
    // `out` is closed on return, so the text is complete before the caller's ffmpeg command reads
    // it.
    return path.string();
}

}  // namespace

// The -map numbers follow the order of the inputs: 0 is the picture, 1 and 2 the two tones, 3 the
// subtitles and 4 the metadata file. Without explicit maps ffmpeg would take just one sound track.
// The container chosen by `name` has to accept SRT subtitles, as Matroska does.
std::string makeRichSource(const std::string& folder, const std::string& name) {
    const fs::path subtitles = fs::path(folder) / "rich-subtitles.srt";
    std::ofstream(subtitles, std::ios::binary)
        << "1\n00:00:00,200 --> 00:00:00,900\nHello there\n\n"
           "2\n00:00:01,100 --> 00:00:01,800\nGood night\n";
    return makeMedia(
        (fs::path(folder) / name).string(),
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
        "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=2 -i " +
            shellQuote(subtitles.string()) + " -i " + shellQuote(writeRichMetadata(folder)) +
            " -map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 -c:s srt "
            "-metadata:s:a:0 language=eng -metadata:s:a:0 title=English "
            "-metadata:s:a:1 language=fre -metadata:s:a:1 title=Français "
            "-metadata:s:s:0 language=eng -disposition:a:0 default -disposition:a:1 0");
}

// The cover goes in as a video stream, and the attached_pic disposition is what marks it as a
// cover picture. The PNG stays in the folder and serves later songs made there.
std::string makeTaggedSong(const std::string& folder, const std::string& name) {
    const std::string cover = makeMedia((fs::path(folder) / "rich-cover.png").string(),
                                        "-f lavfi -i testsrc2=size=64x64:duration=1 -frames:v 1");
    return makeMedia((fs::path(folder) / name).string(),
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -i " +
                         shellQuote(cover) + " -i " + shellQuote(writeRichMetadata(folder)) +
                         " -map 0:a -map 1:v -map_metadata 2 -c:a flac -c:v png "
                         "-disposition:v attached_pic -metadata:s:v comment=\"Cover (front)\"");
}

// Makes a clip two seconds longer than `steadySeconds` and rewrites the timestamps in its tags,
// leaving the coded data alone. From `steadySeconds` on, the sound jumps ahead and back by turns;
// with 0, the pictures are also moved one second later. The bytes are read as FLV, so `name` must
// have that extension.
std::string makeDamagedSoundClip(const std::string& folder, const std::string& name,
                                 double steadySeconds) {
    const fs::path path = fs::path(folder) / name;
    if (fs::exists(path)) {
        return path.string();
    }
    const fs::path sound = fs::path(folder) / ("sound-" + name);
    const std::string seconds = std::to_string(steadySeconds + 2);
    makeMedia(sound.string(), "-f lavfi -i testsrc2=size=320x240:rate=25:duration=" + seconds +
                                  " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                                  seconds + " -ac 2 -c:v flv -c:a aac -shortest");
    const auto steadyMs = static_cast<uint32_t>(steadySeconds * 1000);
    std::ifstream in(sound, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An FLV header gives where the tags start; each tag is its type (8: sound, 9: a picture),
    // a 24-bit size, a 24-bit timestamp in milliseconds and its upper 8 bits, a 24-bit stream id
    // and its data, followed by the 32-bit size of the tag.
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    const auto read24 = [&](std::size_t i) {
        return (static_cast<uint32_t>(byteAt(i)) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    };
    // Bytes 5 to 8 hold the header's length, and 4 more bytes hold the size of the tag before the
    // first, which is none. A header of 9 bytes puts the first tag at 13.
    std::size_t at = (static_cast<std::size_t>(byteAt(5)) << 24 | read24(6)) + 4;
    while (at + 11 <= bytes.size()) {
        const uint32_t size = read24(at + 1);
        const int type = byteAt(at);
        if (type == 8 || type == 9) {
            // The upper 8 bits come after the lower 24: the bytes 00 00 10 01 mean 0x01000010.
            const uint32_t ms = read24(at + 4) | static_cast<uint32_t>(byteAt(at + 7)) << 24;
            uint32_t stamped = ms;
            if (type == 9 && steadyMs == 0) {
                stamped = ms + 1000;
            } else if (type == 8 && ms >= steadyMs) {
                // Half-second stretches alternate. With steadyMs at 1000, a packet at 1200 is in
                // stretch 0 and moves to 1700, and one at 1600 is in stretch 1 and moves to 1100.
                // Subtraction starts 500 ms after steadyMs, so it cannot go below zero.
                stamped = ((ms - steadyMs) / 500) % 2 == 0 ? ms + 500 : ms - 500;
            }
            bytes[at + 4] = static_cast<char>(stamped >> 16);
            bytes[at + 5] = static_cast<char>(stamped >> 8);
            bytes[at + 6] = static_cast<char>(stamped);
            bytes[at + 7] = static_cast<char>(stamped >> 24);
        }
        // 11 bytes of tag header, the data and the 4-byte size behind it.
        at += 11 + size + 4;
    }
    // Written only after all tags are patched: a failure on the way leaves no file at this path
    // that a later call would return as finished.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

std::string commandOutput(const std::string& command) {
    // Error output is merged into the text, and the exit status is dropped. If the pipe cannot be
    // opened, the caller gets a message instead of an exception.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) {
        return "cannot run " + command;
    }
    std::string text;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        text += buffer.data();
    }
    return text;
}

// Decodes the file and throws the result away, so an empty text means that ffmpeg reported no
// errors.
std::string decodeComplaints(const std::string& path) {
    return commandOutput("ffmpeg -nostdin -hide_banner -v error -i " + shellQuote(path) +
                         " -f null -");
}

double playingSpan(const std::string& path) {
    // Lines read: "0.023000,0.023220" (start and length).
    std::istringstream lines(
        commandOutput("ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                      shellQuote(path)));
    std::string line;
    double first = 0;
    double last = 0;
    bool any = false;
    while (std::getline(lines, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) {
            continue;
        }
        const double start = std::atof(line.c_str());
        const double end = start + std::atof(line.c_str() + comma + 1);
        // Packets of different streams are mixed, and pictures may be stored out of display order,
        // so the first and last lines need not hold the extremes. Packets 0.000,0.040 and
        // 0.960,0.040 give a span of 1 second. Without any usable line the result is -1.
        first = any ? std::min(first, start) : start;
        last = any ? std::max(last, end) : end;
        any = true;
    }
    return any ? last - first : -1;
}

// Returns an empty text when the sound starts with the pictures and its packets join up, or else
// describes the first break. Sound packets go into one list as ffprobe prints them, so the file
// should have a single sound track.
std::string soundBreak(const std::string& path, double tolerance) {
    // Lines read: "audio,0.023000,0.023220" (its type, start and length).
    std::istringstream lines(
        commandOutput("ffprobe -v error -show_entries "
                      "packet=codec_type,pts_time,duration_time -of csv=p=0 " +
                      shellQuote(path)));
    std::string line;
    std::vector<std::pair<double, double>> sound;  // start and length of each packet
    double firstPicture = 0;
    bool pictures = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, start, length;
        std::getline(fields, type, ',');
        std::getline(fields, start, ',');
        std::getline(fields, length, ',');
        if (start == "N/A") {
            continue;
        }
        const double at = std::atof(start.c_str());
        if (type == "video") {
            firstPicture = pictures ? std::min(firstPicture, at) : at;
            pictures = true;
        } else if (type == "audio") {
            sound.emplace_back(at, length == "N/A" ? 0.0 : std::atof(length.c_str()));
        }
    }
    if (sound.empty()) {
        return "no sound";
    }
    char text[160];
    // Without pictures `firstPicture` stays 0, and the sound is then expected to start at zero.
    if (std::fabs(sound.front().first - firstPicture) > tolerance) {
        std::snprintf(text, sizeof text, "the sound starts at %.3f s, the pictures at %.3f s",
                      sound.front().first, firstPicture);
        return text;
    }
    for (std::size_t i = 1; i < sound.size(); ++i) {
        const double end = sound[i - 1].first + sound[i - 1].second;
        // Catches gaps and overlaps alike. With a tolerance of 0.01, a packet at 0.023 lasting
        // 0.023 ends at 0.046, so a next one at 0.100 is a break.
        if (std::fabs(sound[i].first - end) > tolerance) {
            std::snprintf(text, sizeof text,
                          "sound packet %zu starts at %.3f s, the one before ends at %.3f s", i,
                          sound[i].first, end);
            return text;
        }
    }
    return {};
}

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t findIn(const std::string& bytes, const std::string& what) {
    const std::size_t at = bytes.find(what);
    if (at == std::string::npos) {
        // Stops the test when the encoder lays the file out differently; otherwise the wrong bytes
        // would be changed, or none.
        throw std::runtime_error("the clip to damage has no expected bytes");
    }
    return at;
}

}  // namespace

std::string makeDamagedSource(Damage damage, const std::string& path) {
    // Repeats the extension at the end so that ffmpeg picks the same container: a.mkv is made from
    // a.mkv.clip.mkv.
    const std::string clip = path + ".clip" + fs::path(path).extension().string();
    const std::string picture = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 ";
    const std::string sound = "-f lavfi -i sine=duration=0.4 ";
    std::string bytes;
    switch (damage) {
        case Damage::NewerMatroska: {
            bytes = bytesOf(makeMedia(clip, picture + "-c:v mpeg4"));
            // EBMLMaxSizeLength (42 F3), one byte long, 8 in every file so far.
            const std::size_t at = findIn(bytes.substr(0, 64), std::string("\x42\xF3\x81\x08", 4));
            // The value is the last of the four matched bytes. Searching just the first 64 bytes
            // keeps a chance match in the media data from being patched.
            bytes[at + 3] = '\x09';
            break;
        }
        case Damage::OggCutShort:
            bytes = bytesOf(makeMedia(clip, picture + sound + "-c:v libtheora -c:a libvorbis"));
            // The result is not needed; the call throws unless the file starts with an Ogg page.
            findIn(bytes.substr(0, 4), "OggS");
            bytes.resize(20);  // a page header has 27 bytes and more
            break;
        case Damage::MatroskaCutShort:
            bytes = bytesOf(makeMedia(clip, picture + sound + "-c:v libtheora -c:a libvorbis"));
            // The Vorbis set-up header lies past the first 1000 bytes, in the track headers.
            if (findIn(bytes, "\x05vorbis") < 1000) {
                throw std::runtime_error("the track headers end too early");
            }
            // The check above ensures that the whole set-up header is lost with this cut.
            bytes.resize(1000);
            break;
        case Damage::AsfUnknownStream: {
            bytes = bytesOf(makeMedia(clip, picture + sound + "-c:v wmv2 -c:a wmav2"));
            // A stream properties object: its GUID, its size (8 bytes), then its stream type.
            const std::string streamProperties(
                "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0"
                "\x0C\x20\x53\x65",
                16);
            // The stream type starts 24 bytes in, after 16 of GUID and 8 of size. XOR with a value
            // other than zero is certain to change the byte. The GUID contains a zero byte, which
            // is why its string is built with an explicit length.
            bytes[findIn(bytes, streamProperties) + 24] ^= '\x55';
            break;
        }
        case Damage::TheoraHeaderCount:
        case Damage::VorbisSetupHeader: {
            bytes = bytesOf(makeMedia(clip, picture + sound + "-c:v libtheora -c:a libvorbis"));
            if (damage == Damage::TheoraHeaderCount) {
                // Xiph lacing before the first header: the count of headers less one (2), then
                // the sizes of the first two (the identification header's is 42).
                const std::size_t first = findIn(bytes, "\x80theora");
                if (first < 3 || bytes[first - 3] != '\x02' || bytes[first - 2] != '\x2A') {
                    throw std::runtime_error("the Theora headers are not laced as expected");
                }
                // The count is stored less one, so 2 stood for three headers and 0 now claims a
                // single one.
                bytes[first - 3] = '\x00';
            } else {
                // The byte before "vorbis" is the packet type. 5 marks the set-up header; 6 is no
                // header type of Vorbis.
                bytes[findIn(bytes, "\x05vorbis")] = '\x06';
            }
            break;
        }
    }
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::remove(clip);
    return path;
}

std::string makeFifo(const std::string& path) {
    // Fails when the path already exists; unlike makeMedia, this never reuses what is there.
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the named pipe " + path);
    }
    return path;
}

// A missing field and an empty one look the same to the caller.
std::string ProbedStream::get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

const ProbedStream* Probe::firstOfType(const std::string& type) const {
    for (const auto& stream : streams) {
        if (stream.get("codec_type") == type) {
            // Points into `streams`, so it is valid only as long as the Probe lives and its list
            // is not changed.
            return &stream;
        }
    }
    return nullptr;
}

double Probe::duration() const {
    auto it = format.find("duration");
    return it == format.end() ? -1.0 : std::atof(it->second.c_str());
}

std::map<std::string, std::string> flatFields(const std::string& output) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign, so a value may contain more of them. Only the outer
        // quotes are removed; escapes inside the value stay as ffprobe wrote them.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        fields[line.substr(0, eq)] = std::move(value);
    }
    return fields;
}

Probe probe(const std::string& path) {
    Probe result;
    const std::string command =
        "ffprobe -v error -show_format -show_streams -of flat " + shellQuote(path) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return result;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        output += buffer.data();
    }
    // Closed by hand because the exit status is wanted; release keeps the unique_ptr from closing
    // the pipe a second time.
    const int status = pclose(pipe.release());
    result.ok = status == 0;
    // Lines read: streams.stream.0.codec_name="h264" and format.duration="1.000000".
    for (const auto& [key, value] : flatFields(output)) {
        const std::string streamPrefix = "streams.stream.";
        if (key.rfind(streamPrefix, 0) == 0) {
            const auto dot = key.find('.', streamPrefix.size());
            // In streams.stream.1.tags.title the prefix takes 15 characters, the next dot is at
            // 16, the index is 1 and the field is stored as tags.title.
            const auto index =
                std::stoul(key.substr(streamPrefix.size(), dot - streamPrefix.size()));
            // The map is sorted as text, so stream 10 comes before stream 2. The list therefore
            // grows to fit the index instead of being appended to.
            if (result.streams.size() <= index) {
                result.streams.resize(index + 1);
            }
            result.streams[index].fields[key.substr(dot + 1)] = value;
        } else if (key.rfind("format.", 0) == 0) {
            result.format[key.substr(7)] = value;
        }
    }
    return result;
}

bool indexBeforeMedia(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const auto index = bytes.find("moov");
    // Looks for the first occurrence of each name anywhere in the file and does not walk the
    // boxes. Since npos is the largest value, a file with "moov" and no "mdat" gives true.
    return index != std::string::npos && index < bytes.find("mdat");
}

}  // namespace tavero::testing
