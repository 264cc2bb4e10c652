// What the reliability tests share: the program on the test platform with the FFmpeg engine, a
// picture of a folder to prove that nothing in it was touched, and hostile files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "engine/engine.h"
#include "test_platform.h"

namespace tavero::testing {

// The whole program (start-up, window model, every handler) with the FFmpeg engine, on the
// deterministic platform, reading and writing no settings.
struct RealProgram {
    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder;
    std::unique_ptr<engine::TFFDecoder> decoder;
    std::unique_ptr<app::Application> app;

    explicit RealProgram(const std::string& outputFolder);
    ~RealProgram();
    window::TForm1& form() { return app->form1(); }

    // Add Files with these paths chosen in the dialog.
    void add(const std::vector<std::string>& paths);
    // Convert Now ! and wait for the end of the run; false if it did not end.
    bool convert();
    std::string status(int row) const;
    std::string cell(int row, int subItem) const;
};

// Every entry below a folder: kind, size, permissions, modification time and content digest.
using FolderPicture = std::map<std::string, std::string>;
FolderPicture pictureOf(const std::filesystem::path& folder);
// The names of the entries of a folder (not below it).
std::set<std::string> namesIn(const std::filesystem::path& folder);

// Deterministic bytes that no demuxer takes for media.
std::string noise(std::size_t size, uint32_t seed);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace tavero::testing
