#pragma once

// How a key search matches: the key itself, the first key not below it, the first key above it.
enum TSearchKeyType : int { stEqual, stGreaterEqual, stGreater };
