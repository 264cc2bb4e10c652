#include "convert/queue.h"

namespace tavero::convert {

void connectConvertHandlers(window::TForm1&) {}

}  // namespace tavero::convert
