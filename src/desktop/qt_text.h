// Text handed from the model to Qt. The model's strings are UTF-8.
#pragma once

#include <QString>
#include <string>

namespace tavero::desktop {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace tavero::desktop
