// Every input the index file fuzzer kept (damaged headers, tag tables, tag headers and nodes),
// through its harness: a change to the index engine that crashes on one of them fails here.
#include "tests/fuzz_corpus_replay.h"

TEST(IndexFileCorpus, EveryKeptDamagedFileEndsNormally) {
  // The seeds alone are six; the kept corpus is hundreds.
  EXPECT_GT(ReplayFuzzCorpus(PELMARIN_INDEX_CORPUS), 100u);
}
