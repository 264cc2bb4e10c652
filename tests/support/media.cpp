#include "media.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tavero::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        path_ = base / ("tavero-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string makeMedia(const std::string& path, const std::string& ffmpegArgs) {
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

std::string makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the named pipe " + path);
    }
    return path;
}

std::string ProbedStream::get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

const ProbedStream* Probe::firstOfType(const std::string& type) const {
    for (const auto& stream : streams) {
        if (stream.get("codec_type") == type) {
            return &stream;
        }
    }
    return nullptr;
}

double Probe::duration() const {
    auto it = format.find("duration");
    return it == format.end() ? -1.0 : std::atof(it->second.c_str());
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
    const int status = pclose(pipe.release());
    result.ok = status == 0;
    // Lines read: streams.stream.0.codec_name="h264" and format.duration="1.000000".
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        const std::string streamPrefix = "streams.stream.";
        if (key.rfind(streamPrefix, 0) == 0) {
            const auto dot = key.find('.', streamPrefix.size());
            const auto index =
                std::stoul(key.substr(streamPrefix.size(), dot - streamPrefix.size()));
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
    return index != std::string::npos && index < bytes.find("mdat");
}

}  // namespace tavero::testing
