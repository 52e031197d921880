#pragma once

#include <cstdint>

// How tightly each operator binds: the smaller, the tighter; operators of one level group to
// the left. These are dBase's levels, which the keys of existing index files were computed by.
inline constexpr std::int32_t kSignPrec = 10;        // unary - and +
inline constexpr std::int32_t kPowerPrec = 20;       // ^ **
inline constexpr std::int32_t kMultiplyPrec = 30;    // * / %
inline constexpr std::int32_t kAddPrec = 40;         // + -
inline constexpr std::int32_t kComparisonPrec = 80;  // = == <> # != < > <= >= $
inline constexpr std::int32_t kNotPrec = 85;         // NOT .NOT. !
inline constexpr std::int32_t kAndPrec = 90;         // AND .AND.
inline constexpr std::int32_t kOrPrec = 100;         // OR .OR.
