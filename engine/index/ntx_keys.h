#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/expr/expression_type.h"

// Keys of Clipper NTX orders, all of them text compared byte by byte: character results as
// they are, numbers as STR(value, length, decimals) with leading zeros (negative numbers with
// every byte c of the absolute value's text turned into 0x5C - c, so that they sort below zero,
// larger magnitudes first), dates as DTOS() "YYYYMMDD", logicals as "T" or "F".

// The number's key text of KeyLen bytes; stars when it does not fit, as STR() gives them.
std::string NtxNumberKey(double Value, std::int32_t KeyLen, std::int32_t Decimals);

// The value of a number's key text; none when it is no such text (stars among them).
std::optional<double> NtxKeyNumber(const std::uint8_t* Key, std::int32_t KeyLen);

// Writes the key of an expression result (Length bytes of text for a character result) into
// Key, KeyLen bytes, blank-padded.
void EncodeNtxKey(const char* Result, TExpressionType Type, std::int32_t Length, std::int32_t KeyLen,
                  std::int32_t Decimals, std::uint8_t* Key);

