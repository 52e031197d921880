/*
 * Builds the callback that long commands use to report progress.
 */
#include "tools/dbftool/terminal_progress.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// Smaller tables are done before a report could be read.
constexpr std::int32_t kMinRecordsToReport = 5000;

}  // namespace

std::function<void(std::int32_t Done, std::int32_t Total)> TerminalProgress(const char* Activity) {
  // An empty function throws when called, so the receiver must test it first.
  if (::isatty(STDERR_FILENO) == 0) return {};
  // Shared by all copies of the callback; -1 lets 0% be shown.
  auto shown = std::make_shared<int>(-1);
  return [Activity, shown](std::int32_t Done, std::int32_t Total) {
    if (Total < kMinRecordsToReport) return;
    // Widened first: 30,000,000 * 100 does not fit in 32 bits.
    const int percent = static_cast<int>(static_cast<std::int64_t>(Done) * 100 / Total);
    if (percent == *shown) return;
    *shown = percent;
    std::fprintf(stderr, "\r%s: %d%%%s", Activity, percent, Done >= Total ? "\n" : "");
    std::fflush(stderr);
  };
}
