#include "sources/source_list.h"

#include <cstdio>

namespace tavero::sources {

std::string FormatDuration(int64_t microseconds) {
    const int64_t s = microseconds / 1000000;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

void connectSourceHandlers(window::TForm1&) {}

}  // namespace tavero::sources
