#include "platform/os/collation_byte_order.h"

#include <unicode/coleitr.h>
#include <unicode/normalizer2.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/os/code_page_converter.h"

namespace os {

namespace {

// Adds to Involved every character of the collator's contractions and context mappings ("ch" in
// Czech, "a" + combining ring in Danish) that a text can hold: next to such a character, the
// characters before or after it may weigh differently than alone. Contractions with a character
// that never occurs in Appearing cannot match.
bool AddContractionCharacters(const icu::RuleBasedCollator& Collator, const icu::UnicodeSet& Appearing,
                              icu::UnicodeSet& Involved) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contractions;
  ucol_getContractionsAndExpansions(Collator.toUCollator(), contractions.toUSet(), nullptr, true, &status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeSetIterator each(contractions);
  while (each.next()) {
    if (!each.isString()) {
      Involved.add(each.getCodepoint());
    } else if (Appearing.containsAll(each.getString())) {
      Involved.addAll(each.getString());
    }
  }
  return true;
}

// The characters of the code page, with the parts of their canonical decompositions (which the
// collator may take apart) and the replacement character of undefined bytes.
bool AddAppearingCharacters(const TCodePageConverter& Converter, icu::UnicodeSet& Appearing) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || decomposition == nullptr) return false;
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t character = Converter.DecodeByte(static_cast<std::uint8_t>(byte));
    if (character == TCodePageConverter::kUnmapped) continue;
    Appearing.add(character);
    icu::UnicodeString parts;
    if (decomposition->getDecomposition(character, parts)) Appearing.addAll(parts);
  }
  Appearing.add(0xFFFD);
  return true;
}

// Whether the character alone gives exactly one non-zero primary weight (accents and case may
// add weights of the lower levels).
bool HasOnePrimaryWeight(const icu::RuleBasedCollator& Collator, char16_t Character) {
  const icu::UnicodeString text(static_cast<UChar>(Character));
  std::unique_ptr<icu::CollationElementIterator> elements(Collator.createCollationElementIterator(text));
  if (!elements) return false;
  UErrorCode status = U_ZERO_ERROR;
  int primaries = 0;
  for (std::int32_t element = elements->next(status);
       U_SUCCESS(status) && element != icu::CollationElementIterator::NULLORDER; element = elements->next(status)) {
    if (icu::CollationElementIterator::primaryOrder(element) != 0) ++primaries;
  }
  return U_SUCCESS(status) && primaries == 1;
}

const icu::RuleBasedCollator* RootCollator() {
  static const std::unique_ptr<icu::Collator> root = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) collator.reset();
    return collator;
  }();
  return dynamic_cast<const icu::RuleBasedCollator*>(root.get());
}

}  // namespace

std::unique_ptr<TCollationByteOrder> TCollationByteOrder::Build(const icu::Collator& Collator,
                                                              const TCodePageConverter& Converter) {
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&Collator);
  const icu::RuleBasedCollator* root = RootCollator();
  if (rules == nullptr || root == nullptr || !Converter.IsSingleByte()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // Ignored punctuation and numbers read as a whole weigh differently in a text than alone.
  const bool weighsAlone = Collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE &&
                           Collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_OFF;
  if (U_FAILURE(status) || !weighsAlone) return nullptr;
  icu::UnicodeSet appearing;
  icu::UnicodeSet involved;
  if (!AddAppearingCharacters(Converter, appearing) || !AddContractionCharacters(*rules, appearing, involved) ||
      !AddContractionCharacters(*root, appearing, involved))
    return nullptr;

  std::vector<std::pair<char16_t, std::uint8_t>> alone;
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t character = Converter.DecodeByte(static_cast<std::uint8_t>(byte));
    if (character == TCodePageConverter::kUnmapped || U16_IS_SURROGATE(character) || involved.contains(character))
      continue;
    if (HasOnePrimaryWeight(*rules, character)) alone.emplace_back(character, static_cast<std::uint8_t>(byte));
  }

  std::unique_ptr<icu::Collator> primary(Collator.clone());
  if (!primary) return nullptr;
  primary->setStrength(icu::Collator::PRIMARY);
  const auto order = [&primary](char16_t Left, char16_t Right) {
    UErrorCode compareStatus = U_ZERO_ERROR;
    const UChar left = static_cast<UChar>(Left);
    const UChar right = static_cast<UChar>(Right);
    return primary->compare(&left, 1, &right, 1, compareStatus);
  };
  std::stable_sort(alone.begin(), alone.end(),
                   [&order](const auto& Left, const auto& Right) { return order(Left.first, Right.first) == UCOL_LESS; });

  auto result = std::make_unique<TCollationByteOrder>();
  std::uint16_t rank = 0;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    if (i == 0 || order(alone[i - 1].first, alone[i].first) != UCOL_EQUAL) ++rank;
    result->FRanks[alone[i].second] = rank;
  }
  return result;
}

}  // namespace os
