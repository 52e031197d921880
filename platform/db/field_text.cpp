/*
 * Converts numbers and booleans to and from text independently of the locale. The parsers trim
 * blanks first and then require the whole remaining text to match, returning nothing instead of a
 * partial result.
 */
#include "platform/db/field_text.h"

#include <charconv>
#include <cmath>
#include <strings.h>

namespace {
std::string Trimmed(const std::string& text) {
  // Spaces and tabs are trimmed; a line break stays and makes a number unreadable.
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}
}  // namespace

bool IsBlankText(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::optional<std::int64_t> ParseIntegerText(const std::string& raw) {
  const std::string text = Trimmed(raw);
  const char* begin = text.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (!text.empty() && text[0] == '+') ++begin;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // "12a" stops before the end and is refused, as is a number beyond 64 bits.
  if (error != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
  return value;
}

std::optional<double> ParseFloatText(const std::string& raw) {
  const std::string text = Trimmed(raw);
  const char* begin = text.data();
  if (!text.empty() && text[0] == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", which the finite test turns away.
  if (error != std::errc() || end != text.data() + text.size() || begin == end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string FloatToText(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::optional<bool> ParseBooleanText(const std::string& raw) {
  const std::string text = Trimmed(raw);
  static constexpr const char* trueTexts[] = {"True", "T", "Y", "Yes", "J", "Ja", "1"};
  static constexpr const char* falseTexts[] = {"False", "F", "N", "No", "Nein", "0"};
  // Whole words are compared without regard to case; blank text matches neither list.
  for (const char* t : trueTexts)
    if (strcasecmp(text.c_str(), t) == 0) return true;
  for (const char* t : falseTexts)
    if (strcasecmp(text.c_str(), t) == 0) return false;
  return std::nullopt;
}
