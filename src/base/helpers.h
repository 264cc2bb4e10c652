// Small text and path helpers shared by every layer, each defined once here so that two layers
// never disagree about, say, what a blank is.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tavero::base {

// A blank as the C locale's isspace sees it: space, tab, line feed, vertical tab, form feed,
// carriage return.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `text` without its leading and trailing blanks.
inline std::string trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// `text` with the ASCII letters A-Z in lower case; other bytes (UTF-8 included) unchanged.
inline std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// `text` with the ASCII letters a-z in upper case; other bytes (UTF-8 included) unchanged.
inline std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// A path as the list or the output-folder box holds it, as the system takes it: unchanged where
// a name may begin or end with blanks; without its outer blanks on Windows, where none can.
inline std::string pathFromText(const std::string& text) {
#ifdef _WIN32
    return trim(text);
#else
    return text;
#endif
}

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at text[at], or 0 when the
// bytes there are not one: a continuation byte out of place, an overlong form, a surrogate, a
// code point past U+10FFFF or a sequence cut short. File names on Linux are bytes and need not be
// UTF-8; this tells the bytes that are text from those that are not.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range the second byte must lie in
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong forms
        high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

// Whether `text` is UTF-8 throughout.
inline bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// Whether two paths name the same existing file, whatever links or spellings lead to it. False
// when either does not exist or cannot be examined.
inline bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace tavero::base
