#include "platform/os/text_collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/os/code_page_converter.h"
#include "platform/os/locale_ids.h"
#include "platform/os/recent_lookups.h"
#include "platform/os/user_locale.h"

namespace os {

namespace {

// Collators are costly to build and compare is const, so one per locale and strength is
// built on first use and kept for the process.
const icu::Collator* BuiltCollator(std::uint32_t lcid, bool ignoreCase) {
  static std::mutex mutex;
  static std::map<std::pair<std::uint32_t, bool>, std::unique_ptr<icu::Collator>> collators;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = collators[{lcid, ignoreCase}];
  if (!slot) {
    const std::string name = LocaleNameFromLcid(lcid);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(name.empty() ? "" : name.c_str()), status));
    if (U_FAILURE(status) || !collator) {
      status = U_ZERO_ERROR;
      collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) collator.reset();
    }
    if (!collator) return nullptr;
    // Secondary strength ignores letter case and keeps accents, as a case-insensitive
    // comparison of names must.
    collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    slot = std::move(collator);
  }
  return slot.get();
}

const icu::Collator* CollatorFor(std::uint32_t lcid, bool ignoreCase) {
  thread_local TRecentLookups<std::pair<std::uint32_t, bool>, const icu::Collator*> recent;
  return recent.Get({lcid, ignoreCase}, [=] { return BuiltCollator(lcid, ignoreCase); });
}

int CompareBytes(std::string_view left, std::string_view right) {
  const int result = left.compare(right);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

}  // namespace

int CompareText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left, std::string_view right,
                bool ignoreCase) {
  // The same bytes are the same text under every collation.
  if (left == right) return 0;
  const TCodePageConverter* converter = ConverterFor(codePage);
  const icu::Collator* collator = CollatorFor(lcid, ignoreCase);
  if (converter == nullptr || collator == nullptr || left.size() > kMaxConvertibleLength ||
      right.size() > kMaxConvertibleLength)
    return CompareBytes(left, right);
  thread_local std::u16string leftUnits, rightUnits;
  converter->Decode(left, leftUnits);
  converter->Decode(right, rightUnits);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compare(leftUnits.data(), static_cast<int32_t>(leftUnits.size()), rightUnits.data(),
                        static_cast<int32_t>(rightUnits.size()), status);
  if (U_FAILURE(status)) return CompareBytes(left, right);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase) {
  const TUserLocale& locale = UserLocale();
  return CompareText(locale.FLcid, locale.FAnsiCodePage, left, right, ignoreCase);
}

}  // namespace os
