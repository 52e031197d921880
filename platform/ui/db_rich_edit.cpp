/*
 * Shows a field's text in a plain text editor and writes it back through a field data link.
 * DataChange carries text from field to editor, UpdateData carries it back, and UserChangedText
 * puts the record into edit state on the first keystroke. FShowingField separates text set by the
 * program from text typed by the user, as both raise the same signal.
 */
#include "platform/ui/db_rich_edit.h"

#include <QFocusEvent>
#include <QTextCursor>

#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"

TDBRichEdit::TDBRichEdit(TDialogs& dialogs, QWidget* parent) : QTextEdit(parent), FDialogs(dialogs) {
  setAcceptRichText(false);
  setTabChangesFocus(false);
  setReadOnly(true);  // until a field is bound
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnActiveChange = [this] { DataChange(); };
  // Typing without a field to take it would go nowhere.
  FDataLink.OnEditingChange = [this] { setReadOnly(!FDataLink.CanModify()); };
  FDataLink.OnFocusControl = [this] { setFocus(); };
  connect(this, &QTextEdit::textChanged, this, &TDBRichEdit::UserChangedText);
}

TDBRichEdit::~TDBRichEdit() {
  // The link is a member and is destroyed after this body; a callback it made then would reach an
  // editor already being torn down.
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FDataLink.OnActiveChange = nullptr;
  FDataLink.OnEditingChange = nullptr;
  FDataLink.OnFocusControl = nullptr;
}

void TDBRichEdit::DataChange() {
  // setPlainText raises textChanged at once, and without the flag showing a record would count as
  // typing and start an edit.
  FShowingField = true;
  QString text;
  if (const TField* field = FDataLink.Field()) {
    text = AnsiToQString(field->AsString());
    // The pair goes first: replacing single CRs first would turn each CR LF into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  // Setting equal text would still reset the cursor and the undo history.
  if (toPlainText() != text) setPlainText(text);
  setReadOnly(!FDataLink.CanModify());
  FShowingField = false;
}

void TDBRichEdit::UserChangedText() {
  if (FShowingField || FDataLink.Field() == nullptr) return;
  // Only the first change since the link was last unmodified has to start the edit.
  if (FDataLink.Modified()) return;
  // Text and cursor are saved before EditField, which can replace both through DataChange.
  const QString text = toPlainText();
  const int position = textCursor().position();
  bool editing = false;
  // Entering edit state re-reads the record and shows it again: keep what the user typed.
  FDialogs.Guarded(this, [&] { editing = FDataLink.EditField(); });
  if (!editing) {
    FDataLink.Reset();
    return;
  }
  if (toPlainText() != text) {
    FShowingField = true;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, static_cast<int>(text.size())));
    setTextCursor(cursor);
    FShowingField = false;
  }
  FDataLink.SetModified(true);
}

void TDBRichEdit::UpdateData() {
  TField* field = FDataLink.Field();
  if (field == nullptr) return;
  QString text = toPlainText();
  // The editor separates lines with a bare LF, so each one becomes CR LF and no pair is doubled.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  field->SetAsString(QStringToAnsi(text));
}

void TDBRichEdit::UpdateRecord() {
  if (FDataLink.Modified() && FDataLink.Editing()) FDataLink.UpdateRecord();
}

void TDBRichEdit::focusOutEvent(QFocusEvent* event) {
  // Pending input is written when the focus leaves; an error is shown in a box and the base class
  // still gets its event.
  FDialogs.Guarded(this, [this] { UpdateRecord(); });
  QTextEdit::focusOutEvent(event);
}
