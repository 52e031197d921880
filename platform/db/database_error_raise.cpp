/*
 * Builds and throws the dataset base's errors. The kind is found by comparing the message template
 * with known texts, so the lookup must use the template before its placeholders are filled. The
 * raw arguments travel along with the finished text.
 */
#include "platform/db/database_error_raise.h"

#include <cstring>
#include <utility>

#include "platform/db/db_messages.h"

namespace {

// The kind of a message of the dataset base, known by its text.
TDbErrorKind KindOf(const char* format) {
  using namespace db_messages;
  static const std::pair<const char*, TDbErrorKind> kKinds[] = {
      {SDataSetOpen, TDbErrorKind::Unspecified},
      {SDataSetClosed, TDbErrorKind::DataSetClosed},
      {SNotEditing, TDbErrorKind::NotEditing},
      {SDataSetReadOnly, TDbErrorKind::DataSetReadOnly},
      {SDataSetEmpty, TDbErrorKind::DataSetEmpty},
      {SRecordNotFound, TDbErrorKind::RecordNotFound},
      {SFieldNotFound, TDbErrorKind::FieldNotFound},
      {SFieldReadOnly, TDbErrorKind::FieldReadOnly},
      {SFieldRequired, TDbErrorKind::FieldRequired},
      {SDuplicateFieldName, TDbErrorKind::DuplicateFieldName},
      {SFieldTypeMismatch, TDbErrorKind::FieldTypeMismatch},
      {SNotABoolean, TDbErrorKind::NotABoolean},
      {SNotAnInteger, TDbErrorKind::NotAnInteger},
      {SNotAFloat, TDbErrorKind::NotAFloat},
      {SNotADate, TDbErrorKind::NotADate},
      {SNotADateTime, TDbErrorKind::NotADateTime},
      {SFieldOutOfRange, TDbErrorKind::FieldOutOfRange},
  };
  for (const auto& [text, kind] : kKinds) {
    if (std::strcmp(text, format) == 0) return kind;
  }
  // A text that matches no entry still raises an error, only without a specific kind.
  return TDbErrorKind::Unspecified;
}

}  // namespace

std::string FormatMessageText(const char* format, const std::vector<std::string>& args) {
  std::string text;
  std::size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    // For a percent sign at the very end this reads the terminator, and the sign is kept as it
    // stands.
    const char kind = p[1];
    if (kind == '%') {
      text += '%';
      ++p;
    } else if (kind == 's' || kind == 'd' || kind == 'x') {
      // A placeholder without an argument vanishes and surplus arguments are ignored: "%s of %d"
      // with only "7" gives "7 of ".
      if (next < args.size()) text += args[next++];
      ++p;
    } else {
      text += '%';
    }
  }
  return text;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(KindOf(message.c_str()), message); }

void DatabaseErrorFmt(const char* format, const std::vector<std::string>& args) {
  throw EDatabaseError(KindOf(format), FormatMessageText(format, args), args);
}
