// Every input the foreign index fuzzer kept (damaged NTX headers and pages, trees that loop or
// link pages twice), through its harness: a change to the NTX reader or its changes that crashes
// on one of them fails here.
#include "tests/fuzz_corpus_replay.h"

TEST(ForeignIndexCorpus, EveryKeptDamagedFileEndsNormally) {
  // The seeds alone are ten; the kept corpus is hundreds.
  EXPECT_GT(ReplayFuzzCorpus(PELMARIN_FOREIGN_INDEX_CORPUS), 100u);
}
