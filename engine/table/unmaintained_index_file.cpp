#include "engine/table/unmaintained_index_file.h"

#include <utility>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "platform/os/case_mapping.h"

TUnmaintainedIndexFile::TUnmaintainedIndexFile(std::string FileName, std::string Reason)
    : FFileName(std::move(FileName)), FReason(std::move(Reason)) {}

std::string TUnmaintainedIndexFile::ChangeRefusal() const {
  return FillPlaceholder(FillPlaceholder(kMsgIndexNotMaintained, "%s", FFileName), "%s", FReason);
}

void TUnmaintainedIndexFile::Refuse() const {
  throw EDbfError(TDbErrorKind::IndexNotMaintained, ChangeRefusal(), {FFileName});
}

// The table asks CheckCanChange before any change; these refuse as well, so that no path that
// forgot to ask gets past the file.
void TUnmaintainedIndexFile::CheckCanRebuild() const { Refuse(); }
bool TUnmaintainedIndexFile::Insert(std::int32_t, const std::uint8_t*) { Refuse(); }
bool TUnmaintainedIndexFile::Update(std::int32_t, const std::uint8_t*, const std::uint8_t*) { Refuse(); }
void TUnmaintainedIndexFile::RecordDeleted(std::int32_t, const std::uint8_t*) { Refuse(); }
bool TUnmaintainedIndexFile::RecordRecalled(std::int32_t, const std::uint8_t*) { Refuse(); }
void TUnmaintainedIndexFile::InsertError() { Refuse(); }
void TUnmaintainedIndexFile::Clear() { Refuse(); }
// Only ever asked to take back a change it accepted, which it never does.
void TUnmaintainedIndexFile::Delete(std::int32_t, const std::uint8_t*) {}

std::unique_ptr<TUnmaintainedIndexFile> MakeUnmaintainedIndexFile(const std::string& FileName) {
  const std::size_t dot = FileName.find_last_of('.');
  const std::size_t slash = FileName.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string extension = os::AnsiUpper(FileName.substr(dot));
  if (extension == ".CDX")
    return std::make_unique<TUnmaintainedIndexFile>(FileName, "FoxPro CDX index files are not maintained by this program");
  return nullptr;
}
