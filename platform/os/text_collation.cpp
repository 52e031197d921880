#include "platform/os/text_collation.h"

// Placeholder until the ICU implementation lands.
namespace os {

int CompareAnsi(std::string_view left, std::string_view right, bool) { return left.compare(right); }
int CompareText(std::uint32_t, std::uint32_t, std::string_view left, std::string_view right, bool) { return left.compare(right); }

}  // namespace os
