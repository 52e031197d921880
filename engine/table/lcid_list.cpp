/*
 * Copies the system's supported locale numbers into a list, searches it linearly, and shares one
 * instance built on first call.
 */
#include "engine/table/lcid_list.h"

#include <algorithm>

#include "platform/os/user_locale.h"

TLCIDList::TLCIDList() { Enumerate(); }

void TLCIDList::Enumerate() {
  FItems.clear();
  FItems = os::SupportedLcids();
}

bool TLCIDList::Contains(std::uint32_t Lcid) const {
  return std::find(FItems.begin(), FItems.end(), Lcid) != FItems.end();
}

const TLCIDList& LCIDList() {
  static const TLCIDList list;
  return list;
}
