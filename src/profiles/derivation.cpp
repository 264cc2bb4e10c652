#include "profiles/derivation.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "profiles/panels.h"

namespace tavero::profiles {

namespace {

constexpr const char* kOriginalVideoSize = "Original Video Size";
constexpr int32_t kNotSetRate = engine::TOutputOptions{}.AudioSampleRate;

// The number of a setting text: everything before its first blank ("512 Kbps" gives "512").
// A text without a blank has no number.
std::string leadingNumber(const std::string& text) {
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? std::string() : text.substr(0, blank);
}

// A whole decimal number, or a conversion error naming the text.
int32_t toInteger(const std::string& numeral) {
    int32_t value = 0;
    const char* first = numeral.data();
    const char* last = first + numeral.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) {
        throw std::invalid_argument("'" + numeral + "' is not a valid integer value");
    }
    return value;
}

}  // namespace

std::string GetFrameSize(const std::string& text) {
    std::string size = text.substr(0, text.find('('));
    std::erase(size, ' ');
    return size;
}

void deriveProfileOptions(const window::TForm1& form, engine::TOutputOptions& options) {
    const std::string videoBitrate = form.ComboVideoBitrate.text();
    const std::string audioBitrate = form.ComboAudioBitrate.text();
    const std::string samplingRate = form.ComboSamplingRate.text();
    const std::string frameSize = form.ComboVideoSize.text();
    const std::string videoCodec = form.ComboVideoCodec.text();

    // Video bitrates are always in Kbps; audio bitrates only when the text says so (the AMR
    // entries are in bps).
    const std::string videoBits = leadingNumber(videoBitrate) + "000";
    std::string audioBits = leadingNumber(audioBitrate);
    if (audioBitrate.find("Kbps") != std::string::npos) {
        audioBits += "000";
    }
    const std::string sampleRate = leadingNumber(samplingRate);

    // "Original Video Size" leaves the size for the conversion to fill in from the source.
    if (frameSize != kOriginalVideoSize) {
        options.FrameSize = GetFrameSize(frameSize);
    }
    if (videoCodec.empty() && frameSize.empty()) {
        options.DisableVideo = true;
    }

    options.VideoBitrate = toInteger(videoBits);
    options.AudioBitrate = toInteger(audioBits);
    // "Original" leaves the rate as the source has it.
    options.AudioSampleRate = samplingRate == kOriginalSound ? kNotSetRate : toInteger(sampleRate);
}

}  // namespace tavero::profiles
