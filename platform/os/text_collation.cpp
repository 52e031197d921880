#include "platform/os/text_collation.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "platform/os/code_page_converter.h"
#include "platform/os/collation_byte_order.h"
#include "platform/os/locale_ids.h"
#include "platform/os/recent_lookups.h"
#include "platform/os/user_locale.h"

namespace os {

namespace {

// A collator of one locale and strength, and whether it decides texts of plain ASCII (letters,
// digits and blanks) by their bytes alone: so it does when the locale tailors nothing (no
// contractions or expansions such as Hungarian "ccs" = "cscs"), blanks are not ignored and digits
// count as characters. Such texts are then equal exactly when their bytes are, ignoring the case
// of the letters at secondary strength.
struct TCollation {
  std::unique_ptr<icu::Collator> FCollator;
  bool FPlainAsciiByBytes = false;
};

bool DecidesPlainAsciiByBytes(const icu::Collator& collator) {
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
  UErrorCode status = U_ZERO_ERROR;
  const bool plain = rules != nullptr && rules->getRules().isEmpty() &&
                     collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE &&
                     collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_OFF;
  return plain && U_SUCCESS(status);
}

// Collators are costly to build and compare is const, so one per locale and strength is
// built on first use and kept for the process.
const TCollation* BuiltCollation(std::uint32_t lcid, bool ignoreCase) {
  static std::mutex mutex;
  static std::map<std::pair<std::uint32_t, bool>, std::unique_ptr<TCollation>> collations;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = collations[{lcid, ignoreCase}];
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
    slot = std::make_unique<TCollation>();
    slot->FPlainAsciiByBytes = DecidesPlainAsciiByBytes(*collator);
    slot->FCollator = std::move(collator);
  }
  return slot.get();
}

const TCollation* CollationFor(std::uint32_t lcid, bool ignoreCase) {
  thread_local TRecentLookups<std::pair<std::uint32_t, bool>, const TCollation*> recent;
  return recent.Get({lcid, ignoreCase}, [=] { return BuiltCollation(lcid, ignoreCase); });
}

// A collator applied to the texts of one code page, with the byte order that decides most
// comparisons without it.
struct TCodePageCollation {
  const icu::Collator* FCollator = nullptr;
  const TCodePageConverter* FConverter = nullptr;
  std::unique_ptr<TCollationByteOrder> FByteOrder;
};

using TCodePageCollationKey = std::tuple<std::uint32_t, std::uint32_t, bool>;

const TCodePageCollation* BuiltCodePageCollation(std::uint32_t lcid, std::uint32_t codePage, bool ignoreCase) {
  static std::mutex mutex;
  static std::map<TCodePageCollationKey, std::unique_ptr<TCodePageCollation>> collations;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = collations[{lcid, codePage, ignoreCase}];
  if (!slot) {
    slot = std::make_unique<TCodePageCollation>();
    const TCollation* collation = CollationFor(lcid, ignoreCase);
    slot->FCollator = collation != nullptr ? collation->FCollator.get() : nullptr;
    slot->FConverter = ConverterFor(codePage);
    if (slot->FCollator != nullptr && slot->FConverter != nullptr)
      slot->FByteOrder = TCollationByteOrder::Build(*slot->FCollator, *slot->FConverter);
  }
  return slot.get();
}

const TCodePageCollation& CodePageCollationFor(std::uint32_t lcid, std::uint32_t codePage, bool ignoreCase) {
  // The ANSI code page follows the user's locale, which tests change.
  if (codePage == 0) codePage = AnsiCodePage();
  thread_local TRecentLookups<TCodePageCollationKey, const TCodePageCollation*> recent;
  return *recent.Get({lcid, codePage, ignoreCase}, [=] { return BuiltCodePageCollation(lcid, codePage, ignoreCase); });
}

bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    if (!plain) return false;
  }
  return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int CompareBytes(std::string_view left, std::string_view right) {
  const int result = left.compare(right);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

}  // namespace

int CollateText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left, std::string_view right,
                bool ignoreCase) {
  // The same bytes are the same text under every collation.
  if (left == right) return 0;
  const TCodePageCollation& collation = CodePageCollationFor(lcid, codePage, ignoreCase);
  if (collation.FConverter == nullptr || collation.FCollator == nullptr || left.size() > kMaxConvertibleLength ||
      right.size() > kMaxConvertibleLength)
    return CompareBytes(left, right);
  thread_local std::u16string leftUnits, rightUnits;
  collation.FConverter->Decode(left, leftUnits);
  collation.FConverter->Decode(right, rightUnits);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collation.FCollator->compare(leftUnits.data(), static_cast<int32_t>(leftUnits.size()), rightUnits.data(),
                                   static_cast<int32_t>(rightUnits.size()), status);
  if (U_FAILURE(status)) return CompareBytes(left, right);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int CompareText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left, std::string_view right,
                bool ignoreCase) {
  const TCodePageCollation& collation = CodePageCollationFor(lcid, codePage, ignoreCase);
  if (collation.FByteOrder != nullptr && left.size() <= kMaxConvertibleLength && right.size() <= kMaxConvertibleLength) {
    if (const std::optional<int> order = collation.FByteOrder->Compare(left, right)) return *order;
  }
  return CollateText(lcid, codePage, left, right, ignoreCase);
}

int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase) {
  const TUserLocale& locale = UserLocale();
  return CompareText(locale.FLcid, locale.FAnsiCodePage, left, right, ignoreCase);
}

bool EqualText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left, std::string_view right,
               bool ignoreCase) {
  if (left == right) return true;
  const TCollation* collation = CollationFor(lcid, ignoreCase);
  if (collation != nullptr && collation->FPlainAsciiByBytes && IsPlainAscii(left) && IsPlainAscii(right)) {
    if (!ignoreCase || left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
      if (AsciiUpper(left[i]) != AsciiUpper(right[i])) return false;
    return true;
  }
  return CompareText(lcid, codePage, left, right, ignoreCase) == 0;
}

bool EqualAnsi(std::string_view left, std::string_view right, bool ignoreCase) {
  const TUserLocale& locale = UserLocale();
  return EqualText(locale.FLcid, locale.FAnsiCodePage, left, right, ignoreCase);
}

}  // namespace os
