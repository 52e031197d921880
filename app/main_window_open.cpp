// Opening the customer table at start: a missing one is created, one that cannot be written is
// shown for reading only, a damaged one is left as it is and told.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

#include "app/default_customer_columns.h"
#include "app/german_counts.h"
#include "app/main_window.h"
#include "app/table_header_counts.h"
#include "app/table_open_failure.h"
#include "app/table_open_messages.h"
#include "app/table_rebuild.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/table_file.h"
#include "engine/table/table_index_file.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/user_error_text.h"

void TMainForm::InitDB() {
  Dbf1->SetFilePath(QFile::encodeName(progpath).toStdString());
  Dbf2->SetFilePath(QFile::encodeName(progpath).toStdString());
  TFieldDefs& defs = Dbf1->FieldDefs();
  defs.Clear();
  for (const TDefaultColumn& column : DefaultColumns) defs.Add(column.Name, column.Kind, column.Length);
  const QString tableFile = progpath + QString::fromLatin1(kTableFile);
  const std::optional<TTableHeaderCounts> counts = ReadTableHeaderCounts(tableFile);
  const bool cut = counts && counts->Claimed > counts->Whole;
  QString damagedCopy;
  if (cut) {
    // Opening sets the count to the whole records: keep the file as it was for a rescue.
    damagedCopy = progpath + QStringLiteral("customers-beschaedigt-%1.dbf")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (!QFile::copy(tableFile, damagedCopy)) damagedCopy.clear();
  }
  Dbf1->SetReadOnly(false);
  FIndexMissing = false;
  QString readOnlyNotice;
  try {
    Dbf1->Open();
  } catch (const std::exception& error) {
    // Only a missing table is made anew; one that exists but cannot be opened is left as it is.
    if (!QFile::exists(tableFile)) {
      Dbf1->CreateTable();
      Dbf1->Open();
    } else {
      readOnlyNotice = OpenReadOnlyAfter(error, tableFile);
    }
  }
  // A header the table file cannot carry ends the opening without an error of its own.
  if (!Dbf1->Active()) {
    throw EDatabaseError(TDbErrorKind::UserText,
                         QString::fromUtf8(kTableDamaged)
                             .arg(tableFile, QStringLiteral("Ihr Dateikopf beschreibt keine lesbare Tabelle."))
                             .toStdString());
  }
  if (readOnlyNotice.isEmpty()) {
    // An index file another program wrote that the engine cannot keep current refuses every
    // change: the table is shown for reading only rather than refusing each edit.
    if (const std::optional<QString> index = UnmaintainedIndexFile()) {
      Dbf1->Close();
      Dbf1->SetReadOnly(true);
      Dbf1->Open();
      const QString named = index->isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(*index);
      readOnlyNotice = QString::fromUtf8(kTableIndexNotMaintained).arg(tableFile, named);
    }
  }
  if (!readOnlyNotice.isEmpty()) FDialogs.ShowMessage(this, FDialogs.DefaultCaption, readOnlyNotice);
  if (FIndexMissing) {
    FDialogs.ShowMessage(this, FDialogs.DefaultCaption,
                         QString::fromUtf8(kIndexFileMissing).arg(progpath + QString::fromLatin1(kIndexFile)));
  }
  if (cut && Dbf1->CanModify()) {
    // The sort orders still hold keys of the lost records, which the next new customer's
    // number would inherit.
    try {
      Dbf1->RegenerateIndexes();
    } catch (const std::exception& error) {
      FDialogs.ShowMessage(this, FDialogs.DefaultCaption, UserErrorText(error));
    }
  }
  if (cut) {
    const std::int64_t whole = Dbf1->PhysicalRecordCount();
    const QString copyText = damagedCopy.isEmpty() ? QStringLiteral("(die Kopie konnte nicht angelegt werden)") : damagedCopy;
    FDialogs.ShowMessage(this, FDialogs.DefaultCaption,
                         QString::fromUtf8(Dbf1->CanModify() ? kTableRepaired : kTableCutReadOnly)
                             .arg(tableFile, RecordsText(counts->Claimed), GroupedNumber(whole),
                                  RecordsMissingText(counts->Claimed - whole), copyText));
  }
  AktuallisiereDBEdit();
  if (const TField* notes = MemoWithoutFile()) {
    FDialogs.ShowMessage(this, FDialogs.DefaultCaption,
                         QString::fromUtf8(kMemoFileMissing)
                             .arg(progpath + QString::fromLatin1(kMemoFile), AnsiToQString(notes->FieldName())));
  }
}

QString TMainForm::OpenReadOnlyAfter(const std::exception& error, const QString& tableFile) {
  const TTableOpenFailure failure = ClassifyOpenFailure(error);
  if (failure == tofDamaged) {
    const QString what = QFileInfo(tableFile).size() == 0 ? QStringLiteral("Die Datei ist leer (0 Bytes).")
                                                          : UserErrorText(error);
    throw EDatabaseError(TDbErrorKind::UserText, QString::fromUtf8(kTableDamaged).arg(tableFile, what).toStdString());
  }
  // The table is intact but cannot be written: it is shown for reading only.
  Dbf1->SetReadOnly(true);
  try {
    Dbf1->Open();
  } catch (const std::exception& again) {
    Dbf1->SetReadOnly(false);
    const QString text = ClassifyOpenFailure(again) == tofInUse
                             ? QString::fromUtf8(kTableInUse).arg(tableFile)
                             : QString::fromUtf8(kTableUnreadable).arg(tableFile, UserErrorText(again));
    throw EDatabaseError(TDbErrorKind::UserText, text.toStdString());
  }
  return QString::fromUtf8(failure == tofInUse ? kTableInUseReadOnly : kTableReadOnly).arg(tableFile);
}

std::optional<QString> TMainForm::UnmaintainedIndexFile() const {
  if (!Dbf1->Active() || Dbf1->DbfFile() == nullptr) return std::nullopt;
  for (const auto& index : Dbf1->DbfFile()->IndexFiles()) {
    try {
      index->CheckCanRebuild();
    } catch (const EDatabaseError& error) {
      if (error.Kind() != TDbErrorKind::IndexNotMaintained) continue;
      return error.Args().empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(error.Args()[0]));
    }
  }
  return std::nullopt;
}

TField* TMainForm::MemoWithoutFile() const {
  if (!Dbf1->Active() || QFile::exists(progpath + QString::fromLatin1(kMemoFile))) return nullptr;
  for (std::int32_t i = 0; i < Dbf1->FieldCount(); ++i) {
    if (Dbf1->Fields(i).IsBlob()) return &Dbf1->Fields(i);
  }
  return nullptr;
}

