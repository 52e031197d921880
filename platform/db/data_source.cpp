/*
 * Keeps a cached copy of one dataset's state and relays its events to the links of bound controls.
 * The dataset calls DataEvent, which passes an event to the links first and then to the program's
 * handlers. A disabled source, or one without a dataset, reads as inactive and passes on nothing
 * but state changes. Adding or removing a link also makes the dataset recount how many records it
 * must buffer.
 */
#include "platform/db/data_source.h"

#include <algorithm>
#include <array>

#include "platform/db/data_link.h"
#include "platform/db/dataset.h"

// The loop ends because each unbinding must take its link out of the list through RemoveDataLink.
TDataSource::~TDataSource() {
  // Links outlive a source only unbound.
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = dataSet;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FDataSet != nullptr && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  ++FLinkChanges;
  link->FDataSource = this;
  // The link is already in the list, so its window size counts before it is told the state.
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  ++FLinkChanges;
  link->UpdateState();
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::SetState(TDataSetState value) {
  if (FState == value) return;
  const TDataSetState prior = FState;
  // Stored before anyone is told, so a handler that reads State sees the new value and a repeated
  // call returns at once.
  FState = value;
  NotifyDataLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(*this);
  if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::UpdateState() {
  if (FEnabled && FDataSet != nullptr)
    SetState(FDataSet->State());
  else
    SetState(dsInactive);
}

void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info) {
  // A control may unbind itself while it is told: the links are walked as they were, and once
  // the list changed a link that left is skipped. Events come several times per record while
  // the controls are disabled, so the walk neither allocates nor searches while nothing changes.
  constexpr std::size_t kOnStack = 64;
  std::array<TDataLink*, kOnStack> onStack;
  std::vector<TDataLink*> onHeap;
  const std::size_t count = FDataLinks.size();
  TDataLink* const* links = onStack.data();
  if (count <= kOnStack) {
    std::copy(FDataLinks.begin(), FDataLinks.end(), onStack.begin());
  } else {
    onHeap = FDataLinks;
    links = onHeap.data();
  }
  // Comparing this counter is cheap; the list is searched only once it differs.
  const std::uint64_t changes = FLinkChanges;
  for (std::size_t i = 0; i < count; ++i) {
    TDataLink* link = links[i];
    if (FLinkChanges != changes && std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) continue;
    link->DataEvent(event, info);
  }
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  // Links go first, so OnUpdateData runs after the controls were asked for their pending input.
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange: case deRecordChange: case deDataSetChange: case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange)
        OnDataChange(*this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}
