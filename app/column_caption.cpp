/*
 * Lowers the whole name and then raises its first letter, so "PLZ" passes through "plz" to "Plz:";
 * an empty name gives ":".
 */
#include "app/column_caption.h"

QString ColumnCaption(const QString& fieldName) {
  QString caption = fieldName;
  for (QChar& c : caption) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  }
  if (!caption.isEmpty() && caption[0] >= QLatin1Char('a') && caption[0] <= QLatin1Char('z')) {
    caption[0] = QChar(caption[0].unicode() - ('a' - 'A'));
  }
  return caption + QLatin1Char(':');
}
