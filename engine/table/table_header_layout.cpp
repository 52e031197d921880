/*
 * Translates between the raw header bytes of a table file and TDescriptor records, and derives
 * sizes and the format level from them. The level chosen from the version byte selects the 32-byte
 * or the 48-byte descriptor layout in the later steps. Byte 0x03 is ambiguous, so
 * RecognisedVersion also decodes the header image as a FoxPro one and looks at where its
 * descriptors end. Nothing here keeps state, and the decoders trust HeaderSize, so the buffer
 * handed in must really hold that many bytes.
 */
#include "engine/table/table_header_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"

namespace table_layout {

TXBaseVersion VersionFromByte(std::uint8_t VersionByte, std::uint8_t LanguageByte) {
  // Only the low three bits count here, so flags in the higher bits do not matter: 0x83 gives 3
  // and 0xF5 gives 5. 0x30 and 0x31 give 0 and 1, fall through to the default and are compared
  // whole below.
  switch (VersionByte & 0x07) {
    case 2:
    case 5: return xFoxPro;
    case 3: return LanguageByte != 0 ? xBaseIV : xBaseIII;
    case 4: return xBaseVII;
    default: break;
  }
  if (VersionByte == 0x30 || VersionByte == 0x31) return xFoxPro;
  return xUnknown;
}

std::string HeaderSizeProblem(TXBaseVersion Version, std::int32_t HeaderSize, std::int64_t FileSize) {
  // The least is 32 + 32 + 1 = 65 bytes with short descriptors and 68 + 48 + 1 = 117 at level 7.
  const std::int32_t least = MainHeaderSize(Version) + DescriptorSize(Version) + 1;
  if (HeaderSize < least) return HeaderTooSmallReason(HeaderSize, least);
  // Every table file holds its whole header; a larger claim would grow the file on the next
  // header write.
  if (HeaderSize > FileSize) return HeaderBeyondFileReason(HeaderSize, FileSize);
  return std::string();
}

TDescriptor DecodeDescriptor(const std::uint8_t* Bytes, TXBaseVersion Version) {
  TDescriptor descriptor;
  const bool level7 = Version == xBaseVII;
  const std::size_t nameSize = level7 ? kLevel7NameSize : kShortNameSize;
  const auto* name = reinterpret_cast<const char*>(Bytes);
  // A name that fills its whole field has no zero byte, so the search is bounded by the field's
  // size.
  descriptor.Name.assign(name, strnlen(name, nameSize));
  descriptor.Letter = static_cast<char>(Bytes[level7 ? kLevel7Letter : kShortLetter]);
  descriptor.Size = Bytes[level7 ? kLevel7Size : kShortSize];
  descriptor.Decimals = Bytes[level7 ? kLevel7Decimals : kShortDecimals];
  if (level7) {
    descriptor.AutoInc = ReadLE32(Bytes + kLevel7AutoInc);
  } else if (Version == xFoxPro) {
    descriptor.FoxOffset = static_cast<std::int32_t>(ReadLE32(Bytes + kShortFoxOffset));
    descriptor.FoxFlags = Bytes[kShortFoxFlags];
    // The counter bytes hold other things in fields without the flag.
    if ((descriptor.FoxFlags & kFoxAutoInc) != 0) {
      descriptor.AutoInc = ReadLE32(Bytes + kShortFoxAutoInc);
      descriptor.AutoIncStep = Bytes[kShortFoxAutoIncStep];
    }
  }
  return descriptor;
}

void EncodeDescriptor(const TDescriptor& Descriptor, TXBaseVersion Version, std::uint8_t* Bytes) {
  const bool level7 = Version == xBaseVII;
  // Clearing first pads the name with zeros and leaves every byte not written below at zero,
  // including the counter bytes of a FoxPro field without kFoxAutoInc.
  std::memset(Bytes, 0, static_cast<std::size_t>(DescriptorSize(Version)));
  // One byte of the name's room stays zero: readers look for the end there.
  const std::size_t nameLimit = (level7 ? kLevel7NameSize : kShortNameSize) - 1;
  std::memcpy(Bytes, Descriptor.Name.data(), std::min(Descriptor.Name.size(), nameLimit));
  Bytes[level7 ? kLevel7Letter : kShortLetter] = static_cast<std::uint8_t>(Descriptor.Letter);
  // The cast keeps the low byte only. A character field of 300 bytes must arrive with Size 44 and
  // Decimals 1, or its width is lost.
  Bytes[level7 ? kLevel7Size : kShortSize] = static_cast<std::uint8_t>(Descriptor.Size);
  Bytes[level7 ? kLevel7Decimals : kShortDecimals] = static_cast<std::uint8_t>(Descriptor.Decimals);
  if (level7) {
    WriteLE32(Bytes + kLevel7AutoInc, Descriptor.AutoInc);
  } else if (Version == xFoxPro) {
    WriteLE32(Bytes + kShortFoxOffset, static_cast<std::uint32_t>(Descriptor.FoxOffset));
    Bytes[kShortFoxFlags] = Descriptor.FoxFlags;
    if ((Descriptor.FoxFlags & kFoxAutoInc) != 0) {
      WriteLE32(Bytes + kShortFoxAutoInc, Descriptor.AutoInc);
      Bytes[kShortFoxAutoIncStep] = Descriptor.AutoIncStep;
    }
  }
}

std::vector<TDescriptor> DecodeDescriptors(const std::uint8_t* Header, std::int32_t HeaderSize,
                                           TXBaseVersion Version) {
  std::vector<TDescriptor> descriptors;
  const std::int32_t descriptorSize = DescriptorSize(Version);
  // This is an upper bound, not the field count. A FoxPro header with two fields has 32 + 64 + 1 +
  // 263 = 360 bytes, which gives 328 / 32 = 10, so there the terminator has to end the loop.
  const std::int32_t expected = (HeaderSize - MainHeaderSize(Version)) / descriptorSize;
  std::int32_t position = MainHeaderSize(Version);
  while (position + descriptorSize <= HeaderSize) {
    descriptors.push_back(DecodeDescriptor(Header + position, Version));
    position += descriptorSize;
    // The terminator is looked for only after a descriptor was read, which is why the first one is
    // taken unseen. The position test must stay ahead of the Header access, since position may
    // equal HeaderSize here.
    if (static_cast<std::int32_t>(descriptors.size()) >= expected || position >= HeaderSize ||
        Header[position] == kHeaderTerminator)
      break;
  }
  return descriptors;
}

bool HasFoxProBacklink(const std::uint8_t* Header, std::int32_t HeaderSize) {
  // For a 360-byte header this is 360 - 263 - 1 = 96. A short header makes it small or negative,
  // so the range test below has to come before the byte is read.
  const std::int32_t terminator = HeaderSize - kFoxProBacklinkSize - 1;
  if (terminator < MainHeaderSize(xFoxPro) + DescriptorSize(xFoxPro) || Header[terminator] != kHeaderTerminator)
    return false;
  const std::vector<TDescriptor> descriptors = DecodeDescriptors(Header, HeaderSize, xFoxPro);
  // A 0x0D at that place could be chance, so the descriptors must also end exactly there: two of
  // them end at 32 + 2 * 32 = 96.
  return DescriptorsEnd(xFoxPro, descriptors.size()) == terminator;
}

TXBaseVersion RecognisedVersion(TXBaseVersion FromVersionByte, const std::uint8_t* Header, std::int32_t HeaderSize) {
  return Header[0] == 0x03 && HasFoxProBacklink(Header, HeaderSize) ? xFoxPro : FromVersionByte;
}

std::int32_t DescriptorsEnd(TXBaseVersion Version, std::size_t Count) {
  return static_cast<std::int32_t>(DescriptorPosition(Version, static_cast<std::int32_t>(Count)));
}

bool IsCharacterField(const TDescriptor& Descriptor) {
  return Descriptor.Letter == 'C' || Descriptor.Letter == 'c';
}

std::int32_t StoredFieldSize(const TDescriptor& Descriptor, bool WideCharacters) {
  // Size 44 with Decimals 1 gives 44 + 256 = 300 bytes for a character field; other fields keep
  // Size alone, as their decimals are real ones.
  return Descriptor.Size + (WideCharacters && IsCharacterField(Descriptor) ? 256 * Descriptor.Decimals : 0);
}

std::int64_t StoredRecordSize(const std::vector<TDescriptor>& Descriptors, bool WideCharacters) {
  std::int64_t size = 1;
  for (const TDescriptor& descriptor : Descriptors) size += StoredFieldSize(descriptor, WideCharacters);
  return size;
}

bool CountsWideCharacters(const std::vector<TDescriptor>& Descriptors, TXBaseVersion Version,
                          std::int32_t RecordSize) {
  if (Version == xFoxPro) return true;
  if (Version != xBaseIII && Version != xBaseIV) return false;
  const std::int64_t wide = StoredRecordSize(Descriptors, true);
  // With one character field of Size 44 and Decimals 1, a record size of 301 matches the wide sum
  // and the plain sum is 45, so the answer is true. When both sums agree no high byte is in use
  // and the answer is false.
  return wide != StoredRecordSize(Descriptors, false) && wide == RecordSize;
}

}  // namespace table_layout
