/*
 * Keeps three labels in step with the table: the record's position, the search and the order.
 * Notifications from the data link do not redraw at once; Changed queues a single Update for the
 * event loop. Update compares the view's key with the one the counts were taken for, walks the
 * table again when the picture is stale, and then sets the texts. Counts can also arrive from
 * outside through Walked, which spares the line a walk of its own.
 */
#include "app/status_line.h"

#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <utility>

#include "app/value_walk.h"
#include "engine/dataset/dbf_dataset.h"

namespace {

// The program speaks German, whatever the user's locale: "30.030".
QString GermanNumber(std::int32_t number) { return QLocale(QLocale::German, QLocale::Germany).toString(number); }

}  // namespace

QString RecordPositionText(std::int32_t position, std::int32_t count) {
  if (count <= 0) return QStringLiteral("Keine Datensätze");
  const QString at = position > 0 ? GermanNumber(position) : QStringLiteral("–");
  return QStringLiteral("Datensatz %1 von %2").arg(at, GermanNumber(count));
}

TStatusLine::TStatusLine(QStatusBar& bar, TDbfDataSet& table, TDataSource* source, std::function<QString()> searchText,
                         std::function<QString()> orderText)
    : QObject(&bar), FTable(table), FSearchText(std::move(searchText)), FOrderText(std::move(orderText)), FLink(*this) {
  FPosition = new QLabel(&bar);
  FPosition->setObjectName(QStringLiteral("StatusPosition"));
  FSearch = new QLabel(&bar);
  FSearch->setObjectName(QStringLiteral("StatusSearch"));
  FOrder = new QLabel(&bar);
  FOrder->setObjectName(QStringLiteral("StatusOrder"));
  // The three parts stand apart from each other.
  for (QLabel* part : {FPosition, FSearch, FOrder}) part->setContentsMargins(4, 0, 16, 0);
  bar.addWidget(FPosition);
  bar.addWidget(FSearch);
  bar.addWidget(FOrder, 1);
  // Attached last, when the labels that an update writes to exist.
  FLink.SetDataSource(source);
}

// FLink is destroyed after the members declared below it, so it is detached here, before a
// notification could reach members already gone.
TStatusLine::~TStatusLine() { FLink.SetDataSource(nullptr); }

// Index name and search text, parted by a line break. An open table gives at least the line break,
// so its key differs from the empty key of a closed one.
std::string TStatusLine::ViewKey() const {
  if (!FTable.Active()) return {};
  return FTable.IndexName() + '\n' + (FTable.Filtered() ? FSearchText().toStdString() : std::string());
}

// The list must come from the view in force now, because the key stored with it is taken from the
// table's present state.
void TStatusLine::Walked(const std::vector<std::int32_t>& recNosMet) {
  if (FTable.IndexName().empty() && !FTable.Filtered())
    FShown.SetPhysicalFromWalk(FTable.PhysicalRecordCount(), recNosMet);
  else
    FShown.SetOrdered(recNosMet);
  FShownKey = ViewKey();
}

void TStatusLine::RecordDeleted(std::int32_t recNo) { FShown.Deleted(recNo); }

void TStatusLine::RecordRecalled(std::int32_t recNo) { FShown.Recalled(recNo); }

std::string TStatusLine::CurrentKey() {
  const std::int32_t length = FTable.KeySize();
  if (length <= 0) return {};
  std::string key(static_cast<std::size_t>(length) + 1, '\0');
  FTable.ExtractKey(key.data());
  key.resize(static_cast<std::size_t>(length));
  return key;
}

void TStatusLine::EditingChanged(bool editing) {
  if (editing) {
    // A new record has no number to compare with later; -1 makes the end of editing count as a
    // move.
    FEditedRecNo = FTable.State() == dsInsert ? -1 : FTable.PhysicalRecNo();
    FEditedKey = CurrentKey();
    Changed(false);
    return;
  }
  // A post in an order moves the record only when its key changed; under a search it may also
  // take the record out of the search, and a new record is counted anew either way.
  const bool moved = FTable.Filtered() || FEditedRecNo < 0 || FTable.PhysicalRecNo() != FEditedRecNo ||
                     CurrentKey() != FEditedKey;
  Changed(moved);
}

void TStatusLine::Changed(bool leftEditing) {
  if (FWalking) return;
  // Comes before the check for a pending update, so that an update already queued also finds the
  // picture stale and recounts.
  if (leftEditing && FShown.Ordered()) FShown.Invalidate();
  if (FUpdatePending) return;
  FUpdatePending = true;
  // Several notifications of one change make one update, after the change is complete.
  QTimer::singleShot(0, this, [this] {
    // Cleared before Update runs, so that a change reported during it can queue another one.
    FUpdatePending = false;
    Update();
  });
}

bool TStatusLine::Recount() {
  // The walk moves the table's cursor, so it waits until no record is being edited and nobody else
  // holds the controls disabled. Update then shows no position, and a later notification tries
  // again.
  if (FTable.State() != dsBrowse || FTable.ControlsDisabled()) return false;
  FWalking = true;
  ++FWalks;
  std::vector<std::int32_t> met;
  const std::int32_t current = FTable.PhysicalRecNo();
  FTable.DisableControls();
  try {
    met = WalkValues(FTable, {}, false).RecNos;
    if (current > 0) FTable.SetPhysicalRecNo(current);
  } catch (const std::exception&) {
    // A table that cannot be walked now keeps its texts without a count.
    met.clear();
    FShown.Invalidate();
  }
  FTable.EnableControls();
  FWalking = false;
  // An empty result is accepted only if the table itself says it is empty; otherwise the picture
  // stays stale.
  if (!met.empty() || FTable.IsEmpty()) Walked(met);
  return FShown.Valid();
}

void TStatusLine::Update() {
  if (!FTable.Active()) {
    FShown.Invalidate();
    FPosition->setText(QStringLiteral("Keine Tabelle geöffnet"));
    FSearch->clear();
    FOrder->clear();
    return;
  }
  if (FShownKey != ViewKey()) FShown.Invalidate();
  if (!FShown.Valid()) Recount();
  // Takes in records appended in physical order without a new walk; in ordered mode this call
  // changes nothing.
  FShown.SetPhysicalCount(FTable.PhysicalRecordCount());
  if (FTable.State() == dsInsert) {
    FPosition->setText(QStringLiteral("Neuer Datensatz"));
  } else if (!FShown.Valid()) {
    FPosition->setText(QString());
  } else {
    FPosition->setText(RecordPositionText(FShown.Position(FTable.PhysicalRecNo()), FShown.Count()));
  }
  const QString search = FTable.Filtered() ? FSearchText() : QString();
  FSearch->setText(search.isEmpty() ? QString() : QStringLiteral("Suche: %1").arg(search));
  FSearch->setVisible(!search.isEmpty());
  FOrder->setText(FOrderText());
}
