/*
 * Carries out the changes to the customer table's columns: add, delete the last, change lengths,
 * reorder and rename. Each handler suspends the sort order, lets the user decide in a dialog, and
 * describes the result as new field definitions plus a list naming the old column each new one is
 * filled from. Rebuild takes both, makes the backup, copies the table under a progress window and
 * reports failures or adjustments. Afterwards the sort order is chosen again if the table is open.
 * The dialogs are created once and reused, so their contents are set anew before a handler shows
 * them.
 */
#include "app/structure_editor.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cctype>
#include <functional>

#include "app/cut_values.h"
#include "app/feld_lange_form.h"
#include "app/field_name_rule.h"
#include "app/german_counts.h"
#include "app/feld_sort_form.h"
#include "app/neues_feld_form.h"
#include "app/progress_steps.h"
#include "app/structure_change_messages.h"
#include "app/table_rebuild.h"
#include "platform/db/dataset.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"

namespace {

// The column map of a change that moves nothing: for three columns {0, 1, 2}. Callers append to it
// or erase from it when a column comes or goes.
std::vector<int> SameColumns(std::int32_t count) {
  std::vector<int> columns(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) columns[static_cast<std::size_t>(i)] = i;
  return columns;
}

// Columns of these types get an empty row in the length dialog and are passed over when it is read
// back.
bool HasNoLength(TFieldType type) { return type == ftMemo || type == ftBoolean; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Given both ends, std::equal is false for names of different length. The casts matter because
  // toupper is undefined for the negative values a char above 127 can have.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// A new name that another column also gets goes back to the old one, until all differ;
// the old names differed, so this ends. Each refusal is noted for the user.
void KeepOldNamesWhereTaken(const TFieldDefs& oldDefs, TFieldDefs& newDefs, QStringList& notes) {
  // One pass is not enough, since a name given back can clash with a column already checked. Old
  // names A, B, C with B, C, C asked for: the first pass returns the second column to B, the
  // second pass then returns the first column to A, and the third finds nothing. Swapping A and B
  // causes no clash, because new names are compared only with new names.
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::int32_t i = 0; i < newDefs.Count(); ++i) {
      for (std::int32_t j = 0; j < newDefs.Count(); ++j) {
        if (i == j || !SameNameIgnoringCase(newDefs[i].Name(), newDefs[j].Name())) continue;
        // A column that already has its old name stays; the other one of the pair has to give way.
        if (newDefs[i].Name() != oldDefs[i].Name()) {
          notes << QString::fromUtf8(kNameTaken).arg(AnsiToQString(newDefs[i].Name()), AnsiToQString(oldDefs[i].Name()));
          newDefs[i].SetName(oldDefs[i].Name());
          changed = true;
        }
      }
    }
  }
}

// Where the table holds other names or lengths than were asked for: the format cuts names
// to ten characters and text lengths to 255, and gives a length of 0 its default.
QStringList AdjustmentNotes(const TFieldDefs& asked, const TFieldDefs& made) {
  // Columns are compared by place, so both lists must be in the same order. A text length of 300
  // that the table holds as 255 gives one note; a name that differs only in case gives none.
  QStringList notes;
  for (std::int32_t i = 0; i < std::min(asked.Count(), made.Count()); ++i) {
    const TFieldDef& want = asked[i];
    const TFieldDef& got = made[i];
    if (!SameNameIgnoringCase(want.Name(), got.Name())) {
      notes << QString::fromUtf8(kNameAdjusted).arg(AnsiToQString(want.Name()), AnsiToQString(got.Name()));
    }
    if (want.DataType() == ftString && got.DataType() == ftString && want.Size() != got.Size()) {
      notes << QString::fromUtf8(kLengthAdjusted).arg(want.Size()).arg(AnsiToQString(got.Name())).arg(got.Size());
    }
  }
  return notes;
}

// The reason names the file that could not be deleted, if there is one. FRestored decides whether
// the user reads that the old table is back or that the switch is finished at the next opening.
QString SwapFailureText(const ETableSwapError& error) {
  const QString reason = error.FUndeletable.empty()
                             ? QString::fromUtf8(kCannotSwap)
                             : QString::fromUtf8(kCannotDelete).arg(QString::fromStdString(error.FUndeletable));
  return QString::fromUtf8(error.FRestored ? kSwapFailedRestored : kSwapUnfinished).arg(reason);
}

}  // namespace

TStructureEditor::TStructureEditor(TCustomerWindow& window)
    : FWindow(window),
      FNeueFelderForm(std::make_unique<TNeueFelderForm>(window.Window)),
      FFeldLangeForm(std::make_unique<TFeldLangeForm>(window.Window)),
      FSortFeldForm(std::make_unique<TSortFeldForm>(window.Window)) {}

TStructureEditor::~TStructureEditor() = default;

void TStructureEditor::RebindPanel() {
  // A switch-over left half done leaves the table closed: then the panel stays unbound.
  if (FWindow.Dbf1.Active()) {
    FWindow.AktuallisiereDBEdit();
  } else {
    FWindow.AktuallisiereDBEditClear();
  }
}

// Leaves the table unsorted; the caller has to hand the returned order to RestoreSortOrderAfter to
// get it back.
TSortOrder TStructureEditor::SuspendSortOrder() {
  const TSortOrder remembered = FWindow.CheckedSortOrder();
  FWindow.ChooseSortOrder(soUnsorted);
  return remembered;
}

// Runs the change and then chooses the remembered order again, whether the change returned or
// threw. In calls that pass SuspendSortOrder() directly, the order is suspended before the change
// starts, as arguments are evaluated first.
void TStructureEditor::RestoreSortOrderAfter(TSortOrder remembered, const std::function<void()>& change) {
  const auto chooseAgain = [&] {
    // A rebuild that failed half way can leave the table closed, and then no order can be chosen.
    if (remembered != soUnsorted && FWindow.Dbf1.Active()) FWindow.ChooseSortOrder(remembered);
  };
  try {
    change();
  } catch (...) {
    try {
      chooseAgain();
    } catch (...) {
      // The change's own failure is the one to report.
    }
    throw;
  }
  chooseAgain();
}

// `sourceOfColumn` has one entry per column of `newDefs`: the index of the old column, or -1 for a
// column that has none. `notes` holds what the caller already adjusted and is shown only after a
// successful rebuild.
void TStructureEditor::Rebuild(const TFieldDefs& newDefs, const std::vector<int>& sourceOfColumn, QStringList notes) {
  // A backup that reports false ends the change before anything is touched. Without a backup
  // function the rebuild goes ahead.
  if (FWindow.BackUpTable && !FWindow.BackUpTable()) return;
  // Told once the progress window is gone: a message under it could not be answered.
  std::function<void()> tellUser;
  {
    // Stopping during the copy leaves the customer table untouched.
    TProgressSteps progress(FWindow.Window, QStringLiteral("Die Tabelle wird umgebaut..."), FWindow.Dbf1.RecordCount(),
                            true);
    TRebuildTables tables{FWindow.Dbf1, FWindow.Dbf2, FWindow.CreateScratchTable, FWindow.progpath};
    // Builds the message now but shows it later. The text is captured by value because the
    // exception it came from is gone by then.
    const auto error = [this](const QString& text) {
      return [this, text] { FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, text); };
    };
    // These three failures are turned into messages here; any other exception passes through to
    // the handler that called.
    try {
      RebuildTable(tables, newDefs, sourceOfColumn, [&progress] { progress.Step(); });
    } catch (const EProgressCancelled&) {
      tellUser = [this] {
        FWindow.Dialogs.ShowMessage(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kChangeCancelled));
      };
    } catch (const ETableInUse&) {
      tellUser = error(QString::fromUtf8(kTableInUse));
    } catch (const ETableSwapError& swapError) {
      tellUser = error(SwapFailureText(swapError));
    }
  }
  if (tellUser) {
    tellUser();
    // The notes say that the columns were changed, so they must not follow a failure message.
    return;
  }
  // By now Dbf1 holds the rebuilt table, so its definitions show what became of the names and
  // lengths asked for.
  notes << AdjustmentNotes(newDefs, FWindow.Dbf1.FieldDefs());
  if (notes.isEmpty()) return;
  FWindow.Dialogs.ShowMessage(FWindow.Window, QString::fromUtf8(kAdjustmentsCaption),
                              QString::fromUtf8(kAdjustmentsHeading) + QStringLiteral("\n\n") +
                                  notes.join(QStringLiteral("\n")));
}

void TStructureEditor::Feldhinzufgen1Click() {
  FNeueFelderForm->Edit1->clear();
  QString name;
  // An unusable name is said and the dialog comes back with it, to be corrected.
  while (true) {
    if (FWindow.Dialogs.ExecDialog(*FNeueFelderForm) != QDialog::Accepted) return;
    name = FNeueFelderForm->Edit1->text().trimmed();
    // An empty name ends the command, unlike an unusable one, which brings the dialog back with
    // the text still in it.
    if (name.isEmpty()) {
      FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kEmptyFieldName));
      return;
    }
    if (IsUsableFieldName(name.toStdString())) break;
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption,
                              QString::fromUtf8(kUnusableFieldName).arg(name) + QLatin1Char(' ') +
                                  QString::fromUtf8(kFieldNameRule));
  }
  AddnewField(name, FNeueFelderForm->LangEd->value(), FNeueFelderForm->CheckboxFeldRadio->isChecked());
  // Reached after a refused or failed rebuild too, as long as Rebuild dealt with the failure
  // itself; the panel then shows whatever table is open.
  RebindPanel();
}

void TStructureEditor::AddnewField(const QString& fname, int lang, bool checkbox) {
  RestoreSortOrderAfter(SuspendSortOrder(), [&] {
    TFieldDefs newDefs = FWindow.Dbf1.FieldDefs();
    std::vector<int> sourceOfColumn = SameColumns(newDefs.Count());
    // A checkbox column is a boolean with size 0, so the length from the dialog counts for text
    // columns only.
    newDefs.Add(QStringToAnsi(fname), checkbox ? ftBoolean : ftString, checkbox ? 0 : lang);
    // The new column has no old one to copy from. A table of three columns gives {0, 1, 2, -1}.
    sourceOfColumn.push_back(-1);
    Rebuild(newDefs, sourceOfColumn);
  });
}

void TStructureEditor::LetztesFeldlschen1Click() {
  FNeueFelderForm->Edit1->clear();
  const TSortOrder remembered = SuspendSortOrder();
  const TFieldDefs& defs = FWindow.Dbf1.FieldDefs();
  if (defs.Count() <= 1) {
    FWindow.Dialogs.ShowError(FWindow.Window, QString::fromUtf8(kDeleteFieldCaption), QString::fromUtf8(kNoFieldToDelete));
    return;
  }
  // From here on the order in force comes back whatever happens.
  RestoreSortOrderAfter(remembered, [&] {
    const std::int32_t last = defs.Count() - 1;
    const bool memoAtEnd = defs[last].DataType() == ftMemo;
    // A memo at the end is passed over in favour of the column before it: with NAME, ORT and a
    // memo, `last` is 2 and column 1, ORT, is removed. The check above leaves at least two
    // columns, so the index cannot fall below 0.
    const std::int32_t removed = memoAtEnd ? last - 1 : last;
    const QMessageBox::StandardButton answer = FWindow.Dialogs.MessageBox(
        FWindow.Window, QMessageBox::Critical, QString::fromUtf8(kDeleteFieldCaption),
        QString::fromUtf8(kDeleteFieldQuestion).arg(AnsiToQString(defs[removed].Name())),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
      // The panel lets go of the columns before the rebuild takes one away; both ways out below
      // bind it again.
      FWindow.AktuallisiereDBEditClear();
      TFieldDefs newDefs = defs;
      newDefs.Delete(removed);
      std::vector<int> sourceOfColumn = SameColumns(defs.Count());
      // Erasing the same place keeps the map in line with newDefs: without column 1, {0, 1, 2}
      // becomes {0, 2}.
      sourceOfColumn.erase(sourceOfColumn.begin() + removed);
      try {
        Rebuild(newDefs, sourceOfColumn);
      } catch (...) {
        RebindPanel();
        throw;
      }
    }
    RebindPanel();
  });
}

void TStructureEditor::Feldlngenbearbeiten1Click() {
  RestoreSortOrderAfter(SuspendSortOrder(), [&] {
    const TFieldDefs& defs = FWindow.Dbf1.FieldDefs();
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& def : defs) {
      if (HasNoLength(def->DataType())) {
        // The empty row keeps row i of the dialog equal to column i, which the reading loop below
        // relies on.
        rows.emplace_back();
      } else {
        rows.emplace_back(AnsiToQString(def->Name()), QString::number(def->Size()));
      }
    }
    FFeldLangeForm->Fill(QString::fromUtf8(kLengthsFixedHeader), QString::fromUtf8(kLengthsEditHeader), rows);
    if (FWindow.Dialogs.ExecDialog(*FFeldLangeForm) != QDialog::Accepted) return;
    TFieldDefs newDefs = defs;
    QStringList notes;
    for (std::int32_t i = 0; i < newDefs.Count(); ++i) {
      if (HasNoLength(newDefs[i].DataType())) continue;
      const QString cell = FFeldLangeForm->Cell(i, 1).trimmed();
      // An untouched cell is neither checked nor noted.
      if (cell == QString::number(defs[i].Size())) continue;
      bool isNumber = false;
      const int length = cell.toInt(&isNumber);
      if (isNumber && length >= 1) {
        // The length is taken as typed; if the table ends up with another one, Rebuild notes it
        // afterwards.
        newDefs[i].SetSize(length);
      } else {
        // Letters or a length below 1 keep the column as it is.
        notes << QString::fromUtf8(kLengthKept).arg(cell, AnsiToQString(defs[i].Name())).arg(defs[i].Size());
      }
    }
    // Asked before Rebuild, so a refusal leaves both the backup and the table untouched.
    if (!CutsAccepted(defs, newDefs)) return;
    Rebuild(newDefs, SameColumns(newDefs.Count()), notes);
  });
}

void TStructureEditor::Felderumsortieren1Click() {
  RestoreSortOrderAfter(SuspendSortOrder(), [&] {
    const TFieldDefs& defs = FWindow.Dbf1.FieldDefs();
    std::vector<QString> names;
    for (const auto& def : defs) names.push_back(AnsiToQString(def->Name()));
    FSortFeldForm->Fill(names);
    if (FWindow.Dialogs.ExecDialog(*FSortFeldForm) != QDialog::Accepted) return;
    // Built from nothing in the chosen order, so each property has to be carried over by hand; one
    // left out here would be lost in the rebuild.
    TFieldDefs newDefs;
    for (int source : FSortFeldForm->nrs) {
      const TFieldDef& old = defs[source];
      newDefs.Add(old.Name(), old.DataType(), old.Size(), old.Required()).SetPrecision(old.Precision());
    }
    // The same list ordered the definitions and serves as the column map. With {2, 0, 1}, columns
    // A, B, C become C, A, B, each with its own values.
    Rebuild(newDefs, FSortFeldForm->nrs);
    RebindPanel();
  });
}

void TStructureEditor::Felderumbennen1Click() {
  RestoreSortOrderAfter(SuspendSortOrder(), [&] {
    const TFieldDefs& defs = FWindow.Dbf1.FieldDefs();
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& def : defs) rows.emplace_back(AnsiToQString(def->Name()), AnsiToQString(def->Name()));
    FFeldLangeForm->Fill(QString::fromUtf8(kRenameFixedHeader), QString::fromUtf8(kRenameEditHeader), rows);
    // The panel is released before the dialog opens, so every way out, including Cancel and an
    // exception, has to pass a RebindPanel.
    FWindow.AktuallisiereDBEditClear();
    try {
      if (ExecUntilNamesUsable(defs.Count())) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < defs.Count(); ++i) {
          names.push_back(QStringToAnsi(FFeldLangeForm->Cell(i, 1).trimmed()));
        }
        TFieldDefs newDefs = defs;
        for (std::int32_t i = 0; i < newDefs.Count(); ++i) {
          // An emptied cell leaves the column its old name.
          if (!names[static_cast<std::size_t>(i)].empty()) newDefs[i].SetName(names[static_cast<std::size_t>(i)]);
        }
        QStringList notes;
        // Clashes are settled before the rebuild, so that no two columns go into it under one
        // name.
        KeepOldNamesWhereTaken(defs, newDefs, notes);
        // Renaming moves no values, so each column is filled from its own place.
        Rebuild(newDefs, SameColumns(newDefs.Count()), notes);
      }
    } catch (...) {
      RebindPanel();
      throw;
    }
    RebindPanel();
  });
}

// Shows the filled rename dialog until its names can be used or the user cancels, which gives
// false. The form is not filled again between rounds, so what was typed stays. All unusable names
// of a round are collected for a single message.
bool TStructureEditor::ExecUntilNamesUsable(std::int32_t rows) {
  while (FWindow.Dialogs.ExecDialog(*FFeldLangeForm) == QDialog::Accepted) {
    QStringList unusable;
    for (std::int32_t i = 0; i < rows; ++i) {
      const QString name = FFeldLangeForm->Cell(i, 1).trimmed();
      // An empty cell keeps the old name; so does the unchanged one, which the table already has.
      if (name.isEmpty() || name == FFeldLangeForm->Cell(i, 0)) continue;
      if (!IsUsableFieldName(QStringToAnsi(name))) unusable << QStringLiteral("\u201E%1\u201C").arg(name);
    }
    if (unusable.isEmpty()) return true;
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption,
                              QString::fromUtf8(kUnusableFieldNames) + QLatin1Char(' ') +
                                  QString::fromUtf8(kFieldNameRule) + QLatin1Char(' ') + QString::fromUtf8(kCorrectThem) +
                                  QStringLiteral("\n") + unusable.join(QStringLiteral("\n")));
  }
  return false;
}

// Both lists must have the same columns in the same order, since they are compared index by index.
// True means that the change may go on, either because no value is cut or because the user agreed.
bool TStructureEditor::CutsAccepted(const TFieldDefs& defs, const TFieldDefs& newDefs) {
  std::vector<TColumnCut> cuts;
  for (std::int32_t i = 0; i < defs.Count(); ++i) {
    // Only text columns that get shorter are candidates; the last member starts at 0 and is the
    // count that CountCutValues fills in.
    if (defs[i].DataType() == ftString && newDefs[i].Size() < defs[i].Size()) cuts.push_back({i, newDefs[i].Size(), 0});
  }
  CountCutValues(FWindow.Dbf1, cuts);
  QStringList lines;
  for (const TColumnCut& cut : cuts) {
    // A shorter column whose values all fit needs no warning. Going from 40 to 20 with nine longer
    // values gives a line such as "NAME: 9 Werte länger als 20 Zeichen".
    if (cut.Values == 0) continue;
    const QString values = GroupedNumber(cut.Values) + (cut.Values == 1 ? QStringLiteral(" Wert") : QStringLiteral(" Werte"));
    lines << QString::fromUtf8(kCutLine).arg(AnsiToQString(defs[cut.Column].Name()), values).arg(cut.NewLength);
  }
  if (lines.isEmpty()) return true;
  // No is the preset button, so values are cut only after an explicit Yes.
  return FWindow.Dialogs.MessageBox(FWindow.Window, QMessageBox::Warning, QString::fromUtf8(kCutCaption),
                                    QString::fromUtf8(kCutHeading) + QStringLiteral("\n") + lines.join(QStringLiteral("\n")) +
                                        QStringLiteral("\n\n") + QString::fromUtf8(kCutQuestion),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
