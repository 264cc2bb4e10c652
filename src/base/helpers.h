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

// Whether two paths name the same existing file, whatever links or spellings lead to it. False
// when either does not exist or cannot be examined.
inline bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace tavero::base
