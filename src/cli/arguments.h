// The command line of tavero-cli: its options, their parsing and the help text.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavero::cli {

// A command line that cannot be followed; the program ends with exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The panel options, in the order of their combos on the window.
inline constexpr std::array<const char*, 9> kPanelOptionNames{
    "--video-codec",   "--video-size",    "--video-bitrate", "--frame-rate", "--audio-codec",
    "--audio-bitrate", "--sampling-rate", "--channels",      "--aspect"};

enum class Mode { Convert, ListFormats, ShowPanel, PrintRows, PrintOptions, Help, Version };

struct Arguments {
    Mode mode = Mode::Convert;
    std::optional<std::string> format;
    std::optional<std::string> outputFolder;
    // Indexed like kPanelOptionNames.
    std::array<std::optional<std::string>, kPanelOptionNames.size()> panel;
    std::optional<int> volume;
    bool overwrite = false;
    // Offers the modern output formats after the drop-down's last entry.
    bool modernFormats = false;
    // Gives converted files the modification time of their source.
    bool keepDate = false;
    // Copies source streams that already fit the chosen settings instead of re-encoding them.
    bool copyFitting = false;
    // Rows converted at once (1..8); 0 picks the number for this machine.
    int jobs = 1;
    bool quiet = false;
    bool json = false;                   // rows as JSON objects, each as it ends
    std::optional<std::string> logFile;  // where the run's log goes
    std::vector<std::string> files;
};

// Parses the arguments after the program name. Throws UsageError.
Arguments parseArguments(const std::vector<std::string>& args);

std::string helpText();
std::string versionText();

}  // namespace tavero::cli
