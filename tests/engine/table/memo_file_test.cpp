/*
 * Checks how memo files are laid out, appended to and read back: dBase files with little-endian
 * numbers, FoxPro files with big-endian ones, and the null file that holds no text. Most tests go
 * through TMemoInMemory, and the damage tests alter the bytes of such a file and open them again.
 * The last two tests use files on disk, first with two objects and then with two processes, where
 * the next free block in the header is what the writers share. Throughout, block 0 means no memo.
 */
#include "engine/table/memo_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/dbase_memo_file.h"
#include "engine/table/foxpro_memo_file.h"
#include "engine/table/null_memo_file.h"
#include "platform/os/memory_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string StreamText(os::TMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// A memo file held in memory: new (Create) or over the given bytes.
template <typename TMemo>
struct TMemoInMemory {
  std::shared_ptr<os::TMemoryStream> Stream;
  TMemo Memo{nullptr};

  // Without Existing a new file is created; with it, the tests pass 0 as BlockSize and the size in
  // the header counts. Version, block size, mode and stream have to be set before Open, which
  // works from them.
  TMemoInMemory(TXBaseVersion Version, std::int32_t BlockSize, const Bytes* Existing = nullptr) {
    Stream = Existing ? std::make_shared<os::TMemoryStream>(*Existing) : std::make_shared<os::TMemoryStream>();
    Memo.SetDbfVersion(Version);
    Memo.SetMemoRecordSize(BlockSize);
    Memo.SetMode(Existing ? pfMemoryOpen : pfMemoryCreate);
    Memo.SetStream(Stream);
    Memo.Open();
  }

  std::int32_t Write(const std::string& text, std::int32_t blockNo = 0, std::int32_t readSize = 0) {
    os::TMemoryStream source(ToBytes(text));
    Memo.WriteMemo(blockNo, readSize, source);
    return blockNo;
  }

  std::string Read(std::int32_t blockNo) {
    os::TMemoryStream dest(ToBytes("stale"));
    Memo.ReadMemo(blockNo, dest);
    return StreamText(dest);
  }

  bool ReadsWhole(std::int32_t blockNo) {
    os::TMemoryStream dest;
    return Memo.ReadMemo(blockNo, dest);
  }

  // The file as it would be on disk (header written back).
  Bytes FileBytes() {
    // Close writes the header back, so the next free block is current in the copy. The mode is
    // changed before reopening because a file made with pfMemoryCreate must now be opened over its
    // bytes and not created anew; further writes then carry on.
    Memo.Close();
    Bytes bytes = Stream->Bytes();
    Memo.SetMode(pfMemoryOpen);
    Memo.Open();
    return bytes;
  }
};

TEST(DbaseMemoFile, FirstMemoOfANewLevel4File) {
  TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 512);
  EXPECT_EQ(file.Write("Hallo"), 1);
  const Bytes bytes = file.FileBytes();
  // One 512-byte header block and one memo block. The length in the block header is 13 (0x0D), its
  // own 8 bytes and the 5 of Hallo, which leaves 512 - 13 = 499 spaces of padding.
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(ReadLE32(bytes.data()), 2u);  // next free block
  EXPECT_EQ(ReadLE16(bytes.data() + 20), 512);  // block size
  const Bytes blockHeader = {0xFF, 0xFF, 0x08, 0x00, 0x0D, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(bytes.begin() + 512, bytes.begin() + 520), blockHeader);
  EXPECT_EQ(std::string(bytes.begin() + 520, bytes.begin() + 525), "Hallo");
  EXPECT_EQ(std::string(bytes.begin() + 525, bytes.end()), std::string(499, ' '));
  EXPECT_EQ(file.Read(1), "Hallo");
}

TEST(DbaseMemoFile, EveryWriteGoesToANewChainAndLeavesTheOldOneWhole) {
  TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 512);
  const std::int32_t first = file.Write("Hallo");
  const std::string long600(600, 'x');
  // 600 characters and the 8-byte header make 608 bytes, so the memo takes blocks 2 and 3 and the
  // next free block is 4. The block passed in, which holds the old memo, is not reused.
  EXPECT_EQ(file.Write(long600, first, 5), 2);
  EXPECT_EQ(ReadLE32(file.FileBytes().data()), 4u);
  EXPECT_EQ(file.Read(2), long600);

  // One block needed and one held: still a new chain, the old memo readable until the record
  // points to the new one.
  EXPECT_EQ(file.Write("Hi", first, 5), 4);
  EXPECT_EQ(file.Read(4), "Hi");
  EXPECT_EQ(file.Read(first), "Hallo");
  EXPECT_EQ(ReadLE32(file.FileBytes().data()), 5u);
  EXPECT_EQ(file.Read(2), long600);

  EXPECT_EQ(file.Write("", first, 2), 0);
  EXPECT_EQ(file.Read(0), "");
}

TEST(DbaseMemoFile, Level3ChainsEndWithTwoEndBytes) {
  // fileSize is the 512-byte header plus length + 2 rounded up to whole blocks: 510 + 2 fits one
  // block and gives 1024, 511 + 2 needs a second and gives 1536.
  struct Case { std::size_t length; std::size_t fileSize; };
  // 2 bytes; data and end bytes filling the block; end pair split over two blocks; data
  // filling the block exactly (end pair at the start of the next).
  const Case cases[] = {{2, 1024}, {510, 1024}, {511, 1536}, {512, 1536}, {1500, 2048}};
  for (const Case& c : cases) {
    TMemoInMemory<TDbaseMemoFile> file(xBaseIII, 512);
    std::string text(c.length, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(file.Write(text), 1);
    const Bytes bytes = file.FileBytes();
    ASSERT_EQ(bytes.size(), c.fileSize) << c.length;
    EXPECT_EQ(bytes[16], 0x03);
    EXPECT_EQ(bytes[512 + c.length], 0x1A);
    EXPECT_EQ(bytes[512 + c.length + 1], 0x1A);
    EXPECT_EQ(file.Read(1), text) << c.length;
  }
}

TEST(DbaseMemoFile, Level4ReadsChainsWithoutBlockHeaderAsTerminated) {
  Bytes bytes(1024, ' ');
  bytes[0] = 2;
  // Block size 512, low byte first. The memo lacks the FF FF 08 00 start of a level-4 block, so
  // its text begins at the block's first byte and ends at the two 0x1A bytes.
  bytes[20] = 0;
  bytes[21] = 2;
  const std::string memo = "old style\x1A\x1A";
  std::copy(memo.begin(), memo.end(), bytes.begin() + 512);
  TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 0, &bytes);
  EXPECT_EQ(file.Read(1), "old style");
}

TEST(FoxProMemoFile, BigEndianHeaderAndBlocks) {
  TMemoInMemory<TFoxProMemoFile> file(xFoxPro, 64);
  const std::string text(100, 'q');
  // The first memo has 100 + 8 bytes and fills blocks 8 and 9, so the second starts at 10 and the
  // next free block is 11.
  EXPECT_EQ(file.Write(text), 8);  // 64-byte blocks: blocks 0-7 are the header
  EXPECT_EQ(file.Write("zwei"), 10);
  const Bytes bytes = file.FileBytes();
  EXPECT_EQ(ReadBE32(bytes.data()), 11u);
  EXPECT_EQ(ReadBE16(bytes.data() + 6), 64);
  EXPECT_EQ(ReadBE32(bytes.data() + 512), 1u);
  EXPECT_EQ(ReadBE32(bytes.data() + 516), 100u);
  EXPECT_EQ(bytes.size(), 11u * 64);
  EXPECT_EQ(file.Read(8), text);
  EXPECT_EQ(file.Read(10), "zwei");
}

TEST(FoxProMemoFile, BlockSizeZeroBecomes512) {
  Bytes bytes(512, 0);
  bytes[3] = 1;
  TMemoInMemory<TFoxProMemoFile> file(xFoxPro, 0, &bytes);
  EXPECT_EQ(file.Memo.BlockSize(), 512);
  EXPECT_EQ(file.Write("x"), 1);
  EXPECT_EQ(ReadBE16(file.FileBytes().data() + 6), 512);
}

// Memo files written by others are not trusted: every damage gives a shorter memo or an error.
TEST(MemoFileDamage, ChainsReadFromDamagedFilesStayInsideTheFile) {
  // Every one of them is reported as not read whole.
  struct Case { const char* what; TXBaseVersion version; Bytes block; std::int32_t blockNo; std::string expected; };
  auto dbase = [](std::uint32_t total, const std::string& data) {
    Bytes b = {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
    WriteLE32(b.data() + 4, total);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  auto foxpro = [](std::uint32_t length, const std::string& data) {
    Bytes b = {0, 0, 0, 1, 0, 0, 0, 0};
    WriteBE32(b.data() + 4, length);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  // A length that is too long or negative yields the text up to the file's end; one below the 8
  // header bytes, a cut header or a block outside the file yields nothing. A dBase block with 13
  // for Hallo is itself intact, 8 + 5, so there the block number alone is wrong.
  const Case cases[] = {
      {"length beyond the file", xBaseIV, dbase(0xFFFFFFF0u, "abc"), 1, "abc"},
      {"length below the block header", xBaseIV, dbase(3, "abc"), 1, ""},
      {"FoxPro length beyond the file", xFoxPro, foxpro(0x7FFFFFFF, "xyz"), 1, "xyz"},
      {"FoxPro negative length", xFoxPro, foxpro(0x80000000u, "xyz"), 1, "xyz"},
      {"FoxPro block header cut by the file's end", xFoxPro, Bytes{0, 0, 0, 1, 0}, 1, ""},
      {"block header cut by the file's end", xBaseIV, Bytes{0xFF, 0xFF, 0x08, 0x00, 0x20}, 1, ""},
      {"chain without end bytes", xBaseIII, ToBytes("no end"), 1, "no end"},
      {"block beyond the end", xBaseIV, dbase(13, "Hallo"), 99, ""},
      {"huge block number", xBaseIV, dbase(13, "Hallo"), 0x7FFFFFFF, ""},
      {"negative block number", xBaseIV, dbase(13, "Hallo"), -5, ""},
  };
  for (const Case& c : cases) {
    Bytes file(512, 0);
    file[0] = 2;
    if (c.version == xFoxPro) file[6] = 2;  // 512, big-endian
    else file[21] = 2;                      // 512, little-endian
    // Without padding to 512 the file's end, not a run of spaces, limits the text, so the expected
    // value is abc and nothing more.
    file.insert(file.end(), c.block.begin(), c.block.end());  // a short last block
    if (c.version == xFoxPro) {
      TMemoInMemory<TFoxProMemoFile> memo(c.version, 0, &file);
      EXPECT_EQ(memo.Read(c.blockNo), c.expected) << c.what;
      EXPECT_FALSE(memo.ReadsWhole(c.blockNo)) << c.what;
    } else {
      TMemoInMemory<TDbaseMemoFile> memo(c.version, 0, &file);
      EXPECT_EQ(memo.Read(c.blockNo), c.expected) << c.what;
      EXPECT_FALSE(memo.ReadsWhole(c.blockNo)) << c.what;
    }
  }
}

TEST(MemoFileDamage, IntactMemosAndNoMemoReadWhole) {
  TMemoInMemory<TDbaseMemoFile> dbase(xBaseIV, 512);
  const std::int32_t first = dbase.Write(std::string(700, 'x'));
  EXPECT_TRUE(dbase.ReadsWhole(first));
  EXPECT_TRUE(dbase.ReadsWhole(0));
  // The same file cut inside the memo's second block.
  Bytes cut = dbase.FileBytes();
  // The memo has 708 bytes and ends at 1220 in a file of 1536. Taking 400 leaves 1136, which loses
  // text; taking up to 316 would have cost padding alone.
  cut.erase(cut.end() - 400, cut.end());
  TMemoInMemory<TDbaseMemoFile> damaged(xBaseIV, 0, &cut);
  EXPECT_FALSE(damaged.ReadsWhole(first));
  TMemoInMemory<TFoxProMemoFile> foxpro(xFoxPro, 64);
  EXPECT_TRUE(foxpro.ReadsWhole(foxpro.Write("FoxPro memo")));
  TMemoInMemory<TDbaseMemoFile> level3(xBaseIII, 512);
  EXPECT_TRUE(level3.ReadsWhole(level3.Write("dBase III")));
}

TEST(DbaseMemoFile, BlockSizeZeroBesideALevel4TableMeans512) {
  // dBase III programs leave the block size 0; with a language driver byte the table reads as level 4.
  Bytes bytes(1024, ' ');
  // The header gets zeros and not spaces because this test writes: spaces in bytes 1 to 3 would
  // make the next free block 0x20202002, far beyond the file's two blocks, and a write is refused
  // with such a header.
  std::fill(bytes.begin(), bytes.begin() + 512, 0);
  bytes[0] = 2;
  const std::string memo = "dBase III\x1A\x1A";
  std::copy(memo.begin(), memo.end(), bytes.begin() + 512);
  TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 0, &bytes);
  EXPECT_EQ(file.Memo.BlockSize(), 512);
  EXPECT_EQ(file.Read(1), "dBase III");
  EXPECT_EQ(file.Write("neu"), 2);
  EXPECT_EQ(file.Read(2), "neu");
}

TEST(MemoFileDamage, UnusableBlockSizeReadsEmptyAndRefusesToWrite) {
  for (std::uint8_t blockSize : {1, 7}) {
    Bytes bytes(1024, ' ');
    bytes[0] = 2;
    bytes[20] = blockSize;
    bytes[21] = 0;
    TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 0, &bytes);
    EXPECT_EQ(file.Read(1), "");
    EXPECT_THROW(file.Write("text"), EDbfError) << int(blockSize);
    // An empty memo needs no block, so it succeeds even here and gives block 0.
    EXPECT_EQ(file.Write(""), 0);
    EXPECT_EQ(file.Stream->Bytes(), bytes) << "nothing written";
  }
}

TEST(MemoFileDamage, NextFreeBlockInsideTheFileIsCorrected) {
  // Zero; into the header; onto the memo the file holds.
  for (std::uint32_t nextFree : {0u, 1u, 8u}) {
    TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 64);
    // 64-byte blocks: 0-7 are the header, the memo fills 8 and 9; then the header is damaged.
    EXPECT_EQ(file.Write(std::string(100, 'm')), 8);
    Bytes bytes = file.FileBytes();
    WriteLE32(bytes.data(), nextFree);
    TMemoInMemory<TDbaseMemoFile> damaged(xBaseIV, 0, &bytes);
    // The file has 640 bytes, ten blocks of 64, so the new memo goes to block 10, behind
    // everything the file holds. Following the header's 8 would overwrite the first memo,
    // following 0 or 1 the header itself.
    EXPECT_EQ(damaged.Write("new"), 10) << nextFree;
    EXPECT_EQ(damaged.Read(10), "new");
    EXPECT_EQ(damaged.Read(8), std::string(100, 'm'));
    EXPECT_EQ(damaged.FileBytes().size(), 11u * 64);
    EXPECT_EQ(damaged.FileBytes()[0], 11);
  }
}

// A next free block beyond the file's end says the file lost the memos at its end (cut short):
// records point into the blocks a new memo would take, so nothing is written and the file stays
// as it is.
TEST(MemoFileDamage, NextFreeBlockBeyondTheFileRefusesEveryWrite) {
  // The file has blocks 0 to 9, so 10 is the right value and 11 the first one beyond; the last is
  // negative when taken as a signed number.
  for (std::uint32_t nextFree : {11u, 12u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
    TMemoInMemory<TDbaseMemoFile> file(xBaseIV, 64);
    EXPECT_EQ(file.Write(std::string(100, 'm')), 8);
    Bytes bytes = file.FileBytes();
    WriteLE32(bytes.data(), nextFree);
    TMemoInMemory<TDbaseMemoFile> damaged(xBaseIV, 0, &bytes);
    try {
      damaged.Write("new");
      ADD_FAILURE() << nextFree << ": written";
    } catch (const EDbfError& error) {
      EXPECT_NE(std::string(error.what()).find("as the next free one, but the file holds only 10 blocks"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(damaged.FileBytes(), bytes) << nextFree;
    EXPECT_EQ(damaged.Read(8), std::string(100, 'm'));
  }
}

TEST(NullMemoFile, ReadsEmptyAndRefusesToWriteText) {
  TNullMemoFile memo(nullptr);
  memo.Open();
  os::TMemoryStream dest(ToBytes("stale"));
  memo.ReadMemo(1, dest);
  EXPECT_EQ(dest.Size(), 0);
  EXPECT_TRUE(memo.LockPage(0, false));
  // A start value other than 0 shows both results: the empty memo sets the number to 0, while the
  // refused one leaves it at 7, so the caller's number is not lost.
  std::int32_t block = 7;
  os::TMemoryStream empty;
  memo.WriteMemo(block, 0, empty);
  EXPECT_EQ(block, 0);
  os::TMemoryStream text(ToBytes("lost?"));
  block = 7;
  EXPECT_THROW(memo.WriteMemo(block, 0, text), EDbfError);
  EXPECT_EQ(block, 7);
}

TEST(DbaseMemoFile, TwoSharedWritersTakeDistinctBlocks) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pelmarin_memo_" + std::to_string(::getpid()) + ".dbt");
  std::filesystem::remove(path);
  {
    // The scope ends the exclusive creator before the two shared writers open the file.
    TDbaseMemoFile creator(nullptr);
    creator.SetFileName(path.string());
    creator.SetDbfVersion(xBaseIV);
    creator.SetMemoRecordSize(512);
    creator.SetMode(pfExclusiveCreate);
    creator.Open();
  }
  TDbaseMemoFile first(nullptr), second(nullptr);
  for (TDbaseMemoFile* memo : {&first, &second}) {
    memo->SetFileName(path.string());
    memo->SetDbfVersion(xBaseIV);
    memo->SetMode(pfReadWriteOpen);
    memo->Open();
  }
  auto write = [](TDbaseMemoFile& memo, const std::string& text) {
    os::TMemoryStream source(ToBytes(text));
    std::int32_t block = 0;
    memo.WriteMemo(block, 0, source);
    return block;
  };
  auto read = [](TDbaseMemoFile& memo, std::int32_t block) {
    os::TMemoryStream dest;
    memo.ReadMemo(block, dest);
    return StreamText(dest);
  };
  const std::int32_t a = write(first, "from the first");
  const std::int32_t b = write(second, std::string(700, 'b'));
  // The first writer left the next free block at 2, and the second has since used 2 and 3 for its
  // 708 bytes. Getting 4 shows that the first took the number from the file again and not from its
  // own last write.
  const std::int32_t c = write(first, "first again");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(read(second, a), "from the first");
  EXPECT_EQ(read(first, b), std::string(700, 'b'));
  EXPECT_EQ(read(second, c), "first again");
  first.Close();
  second.Close();
  std::filesystem::remove(path);
}

TEST(DbaseMemoFile, TwoProcessesAppendingAtOnceLoseNoMemo) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pelmarin_memo_fork_" + std::to_string(::getpid()) + ".dbt");
  std::filesystem::remove(path);
  auto open = [&](TDbaseMemoFile& memo, TPagedFileMode mode) {
    memo.SetFileName(path.string());
    memo.SetDbfVersion(xBaseIV);
    memo.SetMemoRecordSize(512);
    memo.SetMode(mode);
    memo.Open();
  };
  {
    TDbaseMemoFile creator(nullptr);
    open(creator, pfExclusiveCreate);
  }
  constexpr int kMemosEach = 300;
  // Each writer appends memos of one to three blocks and reports where they went.
  auto writeMemos = [&](char letter, int fd) {
    TDbaseMemoFile memo(nullptr);
    open(memo, pfReadWriteOpen);
    for (int i = 0; i < kMemosEach; ++i) {
      // The filler has 0, 400 or 800 characters, so with the 8-byte header a memo takes one, one
      // or two blocks of 512, and the writers' chains differ in length.
      const std::string text = std::string(1, letter) + std::to_string(i) + std::string(static_cast<std::size_t>(i % 3) * 400, letter);
      os::TMemoryStream source(ToBytes(text));
      std::int32_t block = 0;
      memo.WriteMemo(block, 0, source);
      // A failure in the child does not reach the parent's test result by itself; exit status 3
      // makes the check after waitpid fail.
      if (::write(fd, &block, sizeof block) != sizeof block) std::_Exit(3);
    }
  };
  int pipes[2][2];
  ASSERT_EQ(::pipe(pipes[0]), 0);
  ASSERT_EQ(::pipe(pipes[1]), 0);
  pid_t children[2];
  // The parent closes its write end right after each fork, so the second child does not inherit
  // that of the first pipe, and reading it ends when the first child exits. The first child does
  // hold the second pipe's write end, but it is gone once that pipe is read. Each writer's 1200
  // bytes fit in a pipe, so the second does not block meanwhile.
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      ::close(pipes[c][0]);
      writeMemos(c == 0 ? 'a' : 'b', pipes[c][1]);
      // Ends the child without going on into the parent's checks or running exit handlers; its
      // memo was already destroyed when writeMemos returned.
      std::_Exit(0);
    }
    ::close(pipes[c][1]);
  }
  std::vector<std::int32_t> blocks[2];
  for (int c = 0; c < 2; ++c) {
    std::int32_t block = 0;
    while (::read(pipes[c][0], &block, sizeof block) == sizeof block) blocks[c].push_back(block);
    ::close(pipes[c][0]);
    int status = 0;
    ::waitpid(children[c], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TDbaseMemoFile reader(nullptr);
  open(reader, pfReadOnly);
  std::set<std::int32_t> used;
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(blocks[c].size(), static_cast<std::size_t>(kMemosEach));
    const char letter = c == 0 ? 'a' : 'b';
    for (int i = 0; i < kMemosEach; ++i) {
      const std::int32_t block = blocks[c][static_cast<std::size_t>(i)];
      // Distinct first blocks alone would not rule out overlapping chains; comparing each text
      // below does.
      EXPECT_TRUE(used.insert(block).second) << "block " << block << " handed out twice";
      os::TMemoryStream dest;
      reader.ReadMemo(block, dest);
      EXPECT_EQ(StreamText(dest), std::string(1, letter) + std::to_string(i) +
                                      std::string(static_cast<std::size_t>(i % 3) * 400, letter));
    }
  }
  reader.Close();
  std::filesystem::remove(path);
}

}  // namespace
