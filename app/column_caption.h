#pragma once

#include <QString>

// The label text of a column in the input panel: the name in lower case with a capital first
// letter and a colon (KUNDENNR gives "Kundennr:"). Only the letters A to Z change case.
QString ColumnCaption(const QString& fieldName);
