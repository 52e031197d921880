#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/index/key_value.h"
#include "platform/db/data_link.h"

class TDbfDataSet;
class TDbfParser;

// The link of a detail dataset to its master: an expression over the master's fields
// (MasterFields) whose value on the master's current record is the detail's key range.
class TDbfMasterLink : public TDataLink {
 public:
  explicit TDbfMasterLink(TDbfDataSet* ADetailDataSet);
  ~TDbfMasterLink() override;

  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& Value);
  // The expression compiled against the master's table.
  bool ValidExpression() const { return FValidExpression; }
  // The expression's value on the master's current record, in the detail's code page; null
  // without a current record or a valid expression.
  TKeyValue Evaluate() const;

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void Compile();

  TDbfDataSet* FDetailDataSet;
  std::unique_ptr<TDbfParser> FParser;
  std::string FFieldNames;
  bool FValidExpression = false;
};
