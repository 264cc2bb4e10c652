/*
 * Drives the whole program through its forms as a user would, and takes snapshots of folders and
 * files for tests to compare. A RealProgram joins an FFmpeg encoder and decoder to an application
 * on a test platform whose dialogs are scripted. Rows are added first, then converted, and their
 * cells are read back from the list. The encoder and the application share one event loop, which
 * convert() runs until the run is over.
 */
#include "reliability_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "engine/ffmpeg/ffmpeg_engine.h"

namespace tavero::testing {

namespace fs = std::filesystem;

RealProgram::RealProgram(const std::string& outputFolder)
    : encoder(engine::ffmpeg::createEncoder(tp.loop)), decoder(engine::ffmpeg::createDecoder()) {
    app = std::make_unique<app::Application>(tp.platform, *encoder, *decoder,
                                             app::Application::Options{false});
    if (app->Initialize()) {
        app->FormShow();
    }
    form().EditOutputFolder.setText(outputFolder);
}

RealProgram::~RealProgram() {
    // The encoder stops and waits for its thread before the window model goes.
    encoder.reset();
}

void RealProgram::add(const std::vector<std::string>& paths) {
    // The answer is queued before the click, since the click is what opens the dialog that takes
    // it.
    tp.dialogs.openAnswers.push_back(paths);
    form().ButtonAddFile.userClick();
}

bool RealProgram::convert() {
    // Counted before the click, so that a message left from an earlier run cannot end the wait.
    const std::size_t shown = tp.dialogs.messages.size();
    form().ButtonConvert.userClick();
    return tp.loop.runUntil(
        [&] { return tp.dialogs.messages.size() > shown && !app->form1().ConversionRunning; });
}

std::string RealProgram::status(int row) const {
    return cell(row, window::kStatus);
}

std::string RealProgram::cell(int row, int subItem) const {
    return app->form1().ListView1.item(row).subItems[subItem];
}

FolderPicture pictureOf(const fs::path& folder) {
    FolderPicture picture;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const fs::file_status status = fs::symlink_status(path);
        std::ostringstream entry;
        entry << static_cast<int>(status.type()) << ' ' << static_cast<int>(status.permissions())
              << ' ' << fs::last_write_time(path).time_since_epoch().count();
        // Opening a named pipe that has no writer would block, so only regular files are read.
        // symlink_status does not follow links, so a link's target is not hashed either.
        if (fs::is_regular_file(status)) {
            const std::string bytes = readFile(path.string());
            entry << ' ' << bytes.size() << ' ' << std::hash<std::string>{}(bytes);
        }
        picture[fs::relative(path, folder).string()] = entry.str();
    }
    return picture;
}

std::string noise(std::size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace tavero::testing
