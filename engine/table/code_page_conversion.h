#pragma once

#include <cstdint>

// Converts Length bytes of Src (-1: up to its zero terminator) from code page FromCodePage to
// ToCodePage into Dest, writing at most Length bytes and no terminator; Src and Dest may be the
// same buffer. Code page 0 stands for the ANSI code page. Answers the bytes written: the length for
// OEM/ANSI pairs and equal code pages, 0 when a code page is not installed.
int ConvertCodePage(int FromCodePage, int ToCodePage, const char* Src, int Length, char* Dest);
