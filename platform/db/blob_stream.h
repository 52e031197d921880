#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// The content of one blob or memo field of the current record, as a stream. A dataset hands
// it out from CreateBlobStream; the receiver gives it back by destroying its TBlobStreamPtr.
class TBlobStream {
 public:
  virtual ~TBlobStream() = default;
  TBlobStream() = default;
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

  // Gives up the receiver's hold on the stream. A stream that nobody else holds is destroyed;
  // datasets that keep their streams override this.
  virtual void Release() { delete this; }
};

struct TBlobStreamRelease {
  void operator()(TBlobStream* stream) const {
    if (stream != nullptr) stream->Release();
  }
};
using TBlobStreamPtr = std::unique_ptr<TBlobStream, TBlobStreamRelease>;

// A blob stream held in memory.
class TBlobMemoryStream : public TBlobStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t size) override;
  void Clear();

  char* Memory() { return FData.data(); }
  const char* Memory() const { return FData.data(); }

 private:
  std::vector<char> FData;
  std::int64_t FPosition = 0;
};
