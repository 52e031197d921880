/*
 * Compares the record count in a table file's first 12 bytes with the whole records its size
 * allows, without opening it as a table.
 */
#include "app/table_header_counts.h"

#include <QFile>

#include <algorithm>

#include "engine/table/byte_order.h"

namespace {

constexpr qint64 kHeaderStart = 12;  // version, date, record count, header size, record size

}  // namespace

std::optional<TTableHeaderCounts> ReadTableHeaderCounts(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray start = file.read(kHeaderStart);
  if (start.size() < kHeaderStart) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(start.constData());
  const std::int64_t headerSize = ReadLE16(bytes + 8);
  const std::int64_t recordSize = ReadLE16(bytes + 10);
  if (headerSize == 0 || recordSize == 0) return std::nullopt;
  TTableHeaderCounts counts;
  counts.Claimed = ReadLE32(bytes + 4);
  // With a header of 97 bytes, records of 50 and a file of 260, 163 / 50 gives 3; a file shorter
  // than its header gives 0.
  counts.Whole = std::max<std::int64_t>(0, file.size() - headerSize) / recordSize;
  return counts;
}
