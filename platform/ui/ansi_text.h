#pragma once

#include <QString>

#include <string>
#include <string_view>

// The engine's text is 8-bit in the system's ANSI code page; the widgets speak Unicode. These
// two are the only crossing points.
QString AnsiToQString(std::string_view ansi);
std::string QStringToAnsi(const QString& text);
