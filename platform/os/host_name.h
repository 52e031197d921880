#pragma once

#include <cstddef>
#include <string>

namespace os {

// Longest computer name handed out, as the engine's lock fields expect.
inline constexpr std::size_t kMaxComputerNameLength = 16;

// This computer's name (gethostname), cut to 16 characters; empty when unknown.
std::string ComputerName();

}  // namespace os
