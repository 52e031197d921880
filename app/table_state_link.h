#pragma once

#include <functional>
#include <utility>

#include "platform/db/data_link.h"

// Tells the window whenever its table opens or closes, so that commands that need an open (or
// a writable) table are offered only then.
class TTableStateLink : public TDataLink {
 public:
  explicit TTableStateLink(std::function<void()> changed) : FChanged(std::move(changed)) {}

 protected:
  void ActiveChanged() override {
    if (FChanged) FChanged();
  }

 private:
  std::function<void()> FChanged;
};
