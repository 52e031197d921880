// Every change of a table with memos, a production index of four tags and an NDX, stopped at
// each of its steps in turn (the program dies before a write, rename or delete, or its last
// write lands half), and failed at each write, rename and delete: the next opening finds the
// table, its memos and every index consistent, with the change either whole or not at all, and
// nothing from before it changed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/index_check.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/change_journal.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "platform/os/file_system.h"
#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

const bool kLocaleSet = (UseGermanLocale(), true);
constexpr int kRecords = 40;

void OpenTable(TDbfDataSet& ds, const TTempFolder& folder, bool exclusive) {
  PointAt(ds, folder, "t.dbf");
  ds.SetShowDeleted(true);
  ds.SetExclusive(exclusive);
  ds.Open();
  ds.OpenIndexFile("NR.NDX");
}

// 40 customers with memos, every seventh deleted; the tags NAME, NUM, UPNAME (descending
// expression) and NUMNAME in t.mdx, and NR.NDX on the number.
void MakeTable(const TTempFolder& folder) {
  // Rebuilds leave backups and new files under numbered names: every run starts from nothing.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) std::filesystem::remove(entry.path());
  TDbfDataSet ds;
  // A fixture, made anew for every run: a loss of power is not what it is about.
  ds.SetSyncChanges(false);
  PointAt(ds, folder, "t.dbf");
  ds.FieldDefs().Add("NAME", ftString, 20);
  ds.FieldDefs().Add("NUM", ftInteger);
  ds.FieldDefs().Add("NOTE", ftMemo);
  ds.CreateTable();
  ds.SetExclusive(true);
  ds.Open();
  ds.AddIndex("NAME", "NAME", {});
  ds.AddIndex("NUM", "NUM", {});
  ds.AddIndex("UPNAME", "UPPER(NAME)", {ixExpression, ixDescending});
  ds.AddIndex("NUMNAME", "STR(NUM,8)+NAME", {ixExpression});
  ds.AddIndex("NR.NDX", "NUM", {});
  for (int i = 0; i < kRecords; ++i) {
    const int scrambled = (i * 7919) % 10007;
    ds.AppendRecord({"Kunde " + std::to_string(scrambled), std::to_string(i), std::string(30 + i * 7, 'm')});
    if (i % 7 == 3) ds.Delete();
  }
  ds.Close();
}

// The fields and the orders the table offers, then every record in physical order: deletion
// flag, name, number, memo.
std::vector<std::string> Content(const TTempFolder& folder) {
  TDbfDataSet ds;
  OpenTable(ds, folder, false);
  ds.SetIndexName("");
  std::string fields = "fields:";
  for (int i = 0; i < ds.DbfFile()->FieldDefs().Count(); ++i) {
    const TDbfFieldDef* field = ds.DbfFile()->FieldDefs().GetItem(i);
    fields += " " + field->FieldName() + ":" + std::to_string(field->Size());
  }
  std::vector<std::string> names;
  ds.GetIndexNames(names);
  std::string orders = "orders:";
  for (const std::string& name : names) orders += " " + name;
  std::vector<std::string> rows{fields, orders};
  for (ds.First(); !ds.Eof(); ds.Next())
    rows.push_back(std::string(ds.IsDeleted() ? "*" : " ") + ds.FieldByName("NAME").AsString() + "|" +
                   ds.FieldByName("NUM").AsString() + "|" + ds.FieldByName("NOTE").AsString());
  return rows;
}

// What dbftool check finds in the table's files and in every index against the table.
std::vector<std::string> Findings(const TTempFolder& folder) {
  std::vector<std::string> findings;
  CheckTableFiles(folder.File("t.dbf"), findings);
  TDbfDataSet ds;
  OpenTable(ds, folder, false);
  for (TIndexFile* file : OpenIndexFiles(*ds.DbfFile())) {
    const std::vector<std::string> faults = CheckIndexFile(*ds.DbfFile(), *file);
    findings.insert(findings.end(), faults.begin(), faults.end());
  }
  return findings;
}

// Empty when both are the same; otherwise the first row that differs.
std::string Difference(const std::vector<std::string>& Found, const std::vector<std::string>& Wanted) {
  if (Found == Wanted) return {};
  for (std::size_t i = 0; i < std::max(Found.size(), Wanted.size()); ++i) {
    const std::string found = i < Found.size() ? Found[i] : "(none)";
    const std::string wanted = i < Wanted.size() ? Wanted[i] : "(none)";
    if (found != wanted) return "record " + std::to_string(i + 1) + ": " + found.substr(0, 40) + " instead of " + wanted.substr(0, 40);
  }
  return "?";
}

void GoTo(TDbfDataSet& ds, int RecNo) {
  ds.SetIndexName("");
  ds.First();
  for (int i = 1; i < RecNo; ++i) ds.Next();
}

// Writes go out on the way and past the files' ends at once after a few records, as they do
// after many.
struct TSmallJournalLimits {
  const TChangeJournal::TLimits Before = TChangeJournal::Limits();
  TSmallJournalLimits() { TChangeJournal::SetLimits({2048, 1024}); }
  ~TSmallJournalLimits() { TChangeJournal::SetLimits(Before); }
  TSmallJournalLimits(const TSmallJournalLimits&) = delete;
  TSmallJournalLimits& operator=(const TSmallJournalLimits&) = delete;
};

void AppendMany(TDbfDataSet& ds, int Count) {
  for (int i = 0; i < Count; ++i)
    ds.AppendRecord({"Massen " + std::to_string((i * 31) % 97), std::to_string(1000 + i), std::string(50 + i, 'b')});
}

struct TChangeCase {
  const char* Name;
  bool Exclusive;
  std::function<void(TDbfDataSet&)> Run;
};

const std::vector<TChangeCase> kChanges = {
    {"append", false, [](TDbfDataSet& ds) {
       ds.SetIndexName("NAME");
       ds.AppendRecord({"Neukunde", "500", std::string(700, 'n')});
     }},
    {"edit", false, [](TDbfDataSet& ds) {
       GoTo(ds, 5);
       ds.Edit();
       ds.FieldByName("NAME").SetAsString("Umbenannt");
       ds.FieldByName("NUM").SetAsString("777");
       ds.FieldByName("NOTE").SetAsString(std::string(900, 'e'));
       ds.Post();
     }},
    {"delete", false, [](TDbfDataSet& ds) {
       GoTo(ds, 9);
       ds.Delete();
     }},
    {"recall", false, [](TDbfDataSet& ds) {
       GoTo(ds, 4);
       ds.Undelete();  // writes the record itself and leaves it in edit
       ds.Cancel();
     }},
    {"bulk append", true, [](TDbfDataSet& ds) {
       TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
       AppendMany(ds, 60);
       bulk.Finish();
     }},
    {"bulk append spilling on its way", true, [](TDbfDataSet& ds) {
       const TSmallJournalLimits small;
       TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
       AppendMany(ds, 60);
       bulk.Finish();
     }},
    {"appends written behind", true, [](TDbfDataSet& ds) {
       const TSmallJournalLimits small;
       TDbfFile& file = *ds.DbfFile();
       file.SetBufferAhead(true);
       AppendMany(ds, 60);
       file.SetBufferAhead(false);
       if (file.WriteError()) throw std::runtime_error("the appends written behind failed");
     }},
    {"index create", true, [](TDbfDataSet& ds) { ds.AddIndex("NOTELEN", "STR(NUM,4)+UPPER(NAME)", {ixExpression}); }},
    {"zap", true, [](TDbfDataSet& ds) { ds.EmptyTable(); }},
    {"pack", true, [](TDbfDataSet& ds) { ds.PackTable(); }},
    {"restructure", true, [](TDbfDataSet& ds) {
       // On the table file itself, so that the NDX open with it is rebuilt too.
       const std::string name = ds.DbfFile()->FileName();
       ds.Close();
       TDbfFile table;
       table.SetFileName(name);
       table.SetMode(pfExclusiveOpen);
       table.SetProductionIndexOpener(IndexEngineOpener());
       table.Open();
       OpenIndex(table, name.substr(0, name.find_last_of('/') + 1) + "NR.NDX", "", TIndexOptions(), false);
       TDbfFieldDefs defs;
       defs.Assign(table.FieldDefs());
       for (int i = 0; i < defs.Count(); ++i) defs.GetItem(i)->SetCopyFrom(i);
       defs.GetItem(0)->SetSize(32);
       TDbfFieldDef* city = defs.AddFieldDef();
       city->SetFieldName("CITY");
       city->SetNativeFieldType('C');
       city->SetSize(12);
       RestructureTable(table, &defs, false);
     }},
};

// Where the program is stopped or which of its file operations fails, each tried at every
// operation of its kind in turn.
enum TFaultKind { fkStopAtStep, fkTearWrite, fkFailWrite, fkFailRename, fkFailDelete };

struct TFaultPlan {
  TFaultKind Kind;
  const char* Name;
  // How many operations of the kind the change makes without faults.
  std::int64_t (TFaultFileLayer::*Count)() const;
};

const std::vector<TFaultPlan> kFaultPlans = {
    {fkStopAtStep, "stopped at step", &TFaultFileLayer::Steps},
    {fkTearWrite, "torn at write", &TFaultFileLayer::Writes},
    {fkFailWrite, "failed write", &TFaultFileLayer::Writes},
    {fkFailRename, "failed rename", &TFaultFileLayer::Renames},
    {fkFailDelete, "failed delete", &TFaultFileLayer::Deletes},
};

void Plan(TFaultFileLayer& Layer, TFaultKind Kind, std::int64_t At) {
  switch (Kind) {
    case fkStopAtStep: Layer.StopAtStep = At; break;
    case fkTearWrite:
      Layer.WriteFault = TFaultFileLayer::wfTear;
      Layer.FaultAt = At;
      break;
    case fkFailWrite:
      Layer.WriteFault = TFaultFileLayer::wfFail;
      Layer.FaultAt = At;
      break;
    case fkFailRename: Layer.RenameFaultAt = At; break;
    case fkFailDelete: Layer.DeleteFaultAt = At; break;
  }
}

// Runs the change on a fresh copy of the table with the layer's plan (none: At 0); answers
// whether it raised.
bool RunChange(const TChangeCase& Change, const TTempFolder& Folder, TFaultFileLayer& Layer, TFaultKind Kind,
               std::int64_t At) {
  MakeTable(Folder);
  bool raised = false;
  {
    const os::TFileLayerScope scope(Layer);
    TDbfDataSet ds;
    OpenTable(ds, Folder, Change.Exclusive);
    Layer.Reset();
    Layer.SkipSyncs = true;
    if (At > 0) Plan(Layer, Kind, At);
    try {
      Change.Run(ds);
    } catch (const std::exception&) {
      raised = true;
    }
    // A stopped program closes nothing: whatever the dataset writes from here goes nowhere.
    try {
      if (ds.State() == dsEdit || ds.State() == dsInsert) ds.Cancel();
      ds.Close();
    } catch (const std::exception&) {
    }
  }
  return raised;
}

}  // namespace

TEST(DatasetInterruptedWrites, EveryChangeStoppedOrFailedAtAnyWriteLeavesItWholeOrUndone) {
  for (const TChangeCase& change : kChanges) {
    TTempFolder folder;
    TFaultFileLayer layer;
    MakeTable(folder);
    const std::vector<std::string> before = Content(folder);
    ASSERT_FALSE(RunChange(change, folder, layer, fkStopAtStep, 0)) << change.Name;
    const std::vector<std::string> after = Content(folder);
    ASSERT_NE(before, after) << change.Name;
    ASSERT_EQ(Findings(folder), std::vector<std::string>()) << change.Name;
    ASSERT_GT(layer.Writes(), 0) << change.Name;
    // The rebuilds put their new files in place by renames and remove what is left over.
    const bool rebuild = layer.Renames() > 0;
    EXPECT_EQ(rebuild, change.Name == std::string("pack") || change.Name == std::string("restructure")) << change.Name;
    std::vector<std::int64_t> counts;
    for (const TFaultPlan& plan : kFaultPlans) counts.push_back((layer.*plan.Count)());
    for (std::size_t p = 0; p < kFaultPlans.size(); ++p) {
      const TFaultPlan& plan = kFaultPlans[p];
      for (std::int64_t at = 1; at <= counts[p]; ++at) {
        const std::string context = std::string(change.Name) + " " + plan.Name + " " + std::to_string(at) + " of " +
                                    std::to_string(counts[p]);
        const bool raised = RunChange(change, folder, layer, plan.Kind, at);
        const bool failure = plan.Kind != fkStopAtStep && plan.Kind != fkTearWrite;
        if (plan.Kind == fkFailRename)
          ASSERT_GE(layer.Renames(), at) << context;
        else if (plan.Kind == fkFailDelete)
          ASSERT_GE(layer.Deletes(), at) << context;
        else
          ASSERT_TRUE(layer.Struck()) << context;
        std::vector<std::string> content;
        try {
          content = Content(folder);
        } catch (const std::exception& error) {
          ADD_FAILURE() << context << ": the next opening raised " << error.what();
          continue;
        }
        // A failed change is undone, except a rebuild whose new files were partly in place: the
        // next opening puts the rest in. A failure nobody heard of came after the change was whole.
        if (failure && raised && !rebuild) {
          EXPECT_EQ(Difference(content, before), "") << context;
        } else {
          EXPECT_TRUE(content == before || content == after) << context << ": " << Difference(content, before);
        }
        if (failure && !raised) {
          EXPECT_EQ(Difference(content, after), "") << context << ": the failure went unheard";
        }
        std::vector<std::string> findings = Findings(folder);
        if (findings.size() > 3) findings.resize(3);
        EXPECT_EQ(findings, std::vector<std::string>()) << context;
      }
    }
  }
}

// Real processes: a writer appending customers with memos into the four tags and the NDX, shared
// record by record and exclusively through the bulk append, killed with SIGKILL at a moment of the
// test's choosing. Every time the next opening finds everything consistent, nothing counted before
// is gone, and one more append keeps it so. (scripts/kill-appends runs forty kills of dbftool.)
TEST(DatasetInterruptedWrites, AppendsKilledAtRandomMomentsLeaveEverythingConsistent) {
  std::mt19937 random(20270103);
  for (const bool bulk : {false, true}) {
    TTempFolder folder;
    MakeTable(folder);
    for (int round = 0; round < 5; ++round) {
      const std::string context = std::string(bulk ? "bulk" : "shared") + " kill " + std::to_string(round);
      const std::vector<std::string> before = Content(folder);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        TDbfDataSet ds;
        OpenTable(ds, folder, bulk);
        std::optional<TDbfBulkAppend> buffered;
        if (bulk) buffered.emplace(ds, baExclusiveOpenOnly);
        for (int i = 0;; ++i)
          ds.AppendRecord({"Abbruch " + std::to_string((i * 37) % 1000), std::to_string(2000 + i), std::string(40 + (i * 13) % 600, 'k')});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 300)(random)));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << context << ": the writer ended by itself";
      // What another program finds right after the kill: a bulk append's records spilled on its
      // way lie behind the count, which readers do not read; the next opening of ours cuts them.
      std::vector<std::string> seen;
      CheckTableFiles(folder.File("t.dbf"), seen);
      if (bulk)
        std::erase_if(seen, [](const std::string& Finding) { return Finding.find("bytes behind them are not part of the table") != std::string::npos; });
      EXPECT_EQ(seen, std::vector<std::string>()) << context << " before the next opening";
      const std::vector<std::string> after = Content(folder);
      ASSERT_GE(after.size(), before.size()) << context;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << context;
      std::vector<std::string> findings = Findings(folder);
      if (findings.size() > 3) findings.resize(3);
      EXPECT_EQ(findings, std::vector<std::string>()) << context;
      {
        TDbfDataSet ds;
        OpenTable(ds, folder, false);
        ds.AppendRecord({"Danach", "1", "nach dem Abbruch"});
      }
      findings = Findings(folder);
      if (findings.size() > 3) findings.resize(3);
      EXPECT_EQ(findings, std::vector<std::string>()) << context << " and one more append";
    }
  }
}

namespace {

// Whether the writes of synced changes reach the disk in an order a loss of power cannot turn
// into damage or into a lost change: the journal on the disk before a byte it saves is
// overwritten, every write of the change on the disk before the journal is cleared, the cleared
// journal on the disk when the change returns. (A change without a journal may overwrite one
// sector once its appends are on the disk.) Empty when it holds; else the first event that
// breaks it.
std::string SyncOrderFault(const std::vector<TFaultFileLayer::TFileEvent>& Events) {
  using TEvent = TFaultFileLayer::TFileEvent;
  const std::string journal = "t.dbf-journal";
  std::map<std::string, bool> unsynced;
  bool journalOpen = false;
  const auto firstUnsynced = [&unsynced](const std::string& Except) -> std::string {
    for (const auto& [file, pending] : unsynced)
      if (pending && file != Except) return file;
    return {};
  };
  for (std::size_t i = 0; i < Events.size(); ++i) {
    const TEvent& event = Events[i];
    const std::string at = "event " + std::to_string(i + 1) + " (" + event.File + "): ";
    if (event.Kind == TEvent::feSync) {
      unsynced[event.File] = false;
    } else if (event.Kind == TEvent::feWrite && event.File == journal) {
      const bool clearing = journalOpen && event.Position == 0 && event.Count == 16;
      if (clearing && !firstUnsynced(journal).empty())
        return at + "the journal is cleared before " + firstUnsynced(journal) + " is synced";
      if (clearing) journalOpen = false;
      else if (event.Position == 0) journalOpen = true;
      unsynced[journal] = true;
    } else if (event.Kind == TEvent::feWrite && event.Position < event.SizeBefore) {
      if (journalOpen && unsynced[journal]) return at + "overwritten before the journal is synced";
      if (!journalOpen && !firstUnsynced(event.File).empty())
        return at + "overwritten without a journal before " + firstUnsynced(event.File) + " is synced";
      unsynced[event.File] = true;
    } else if (event.Kind == TEvent::feWrite) {
      unsynced[event.File] = true;
    }
  }
  if (!firstUnsynced("").empty()) return "the change returned before " + firstUnsynced("") + " was synced";
  return {};
}

}  // namespace

// A dataset syncs each of its changes by default, in the order above; switched off, it syncs
// nothing.
TEST(DatasetDurability, SyncedChangesReachTheDiskInAnOrderAPowerLossCannotTurnIntoDamage) {
  for (const TChangeCase& change : kChanges) {
    const std::string name = change.Name;
    // The rebuilds put whole new files in place, each synced before its rename.
    if (name == "pack" || name == "restructure") continue;
    for (const bool sync : {true, false}) {
      const std::string context = name + (sync ? " synced" : " not synced");
      TTempFolder folder;
      MakeTable(folder);
      TFaultFileLayer layer;
      std::vector<TFaultFileLayer::TFileEvent> events;
      {
        const os::TFileLayerScope scope(layer);
        TDbfDataSet ds;
        EXPECT_TRUE(ds.SyncChanges()) << context;
        OpenTable(ds, folder, change.Exclusive);
        ds.SetSyncChanges(sync);
        layer.Reset();
        layer.SkipSyncs = true;
        layer.LogEvents = true;
        change.Run(ds);
        events = layer.Events;
        layer.LogEvents = false;
      }
      ASSERT_FALSE(events.empty()) << context;
      const auto syncs = std::count_if(events.begin(), events.end(), [](const TFaultFileLayer::TFileEvent& Event) {
        return Event.Kind == TFaultFileLayer::TFileEvent::feSync;
      });
      if (sync) {
        EXPECT_GT(syncs, 0) << context;
        EXPECT_EQ(SyncOrderFault(events), "") << context;
      } else {
        EXPECT_EQ(syncs, 0) << context;
      }
    }
  }
}

// The dataset's lock wait holds for the table file, its memo file and every index file, those
// opened later included.
TEST(DatasetDurability, TheLockWaitReachesEveryFileOfTheTable) {
  TTempFolder folder;
  MakeTable(folder);
  const auto waits = [](TDbfDataSet& Ds) {
    std::vector<std::int64_t> found{Ds.DbfFile()->LockWait().count(), Ds.DbfFile()->MemoFile()->LockWait().count()};
    for (const auto& index : Ds.DbfFile()->IndexFiles())
      if (const auto* paged = dynamic_cast<const TPagedFile*>(index.get())) found.push_back(paged->LockWait().count());
    return found;
  };
  TDbfDataSet ds;
  EXPECT_EQ(ds.LockWait(), TPagedFile::DefaultLockWait());
  ds.SetLockWait(std::chrono::milliseconds(1234));
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  // Table, memo and the production index.
  EXPECT_EQ(waits(ds), std::vector<std::int64_t>(3, 1234));
  ds.OpenIndexFile("NR.NDX");
  ds.SetLockWait(std::chrono::milliseconds(77));
  // And the NDX.
  EXPECT_EQ(waits(ds), std::vector<std::int64_t>(4, 77));
}

// A bulk append whose files, or whose journal alone, run out of room part way: the caller hears
// the write error, and only that, for every record it tries after it and at the end; the append
// is undone whole.
TEST(DatasetDurability, AFullDiskInABulkAppendIsTheWriteErrorAndUndoesIt) {
  for (const std::string limited : {"", "-journal"}) {
    const std::string context = limited.empty() ? "every file" : "the journal";
    TTempFolder folder;
    MakeTable(folder);
    const std::vector<std::string> before = Content(folder);
    std::int64_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      largest = std::max<std::int64_t>(largest, static_cast<std::int64_t>(entry.file_size()));
    TFaultFileLayer layer;
    std::vector<std::string> errors;
    bool finishRaised = false;
    {
      const os::TFileLayerScope scope(layer);
      TDbfDataSet ds;
      OpenTable(ds, folder, true);
      layer.SkipSyncs = true;
      // Room for a little more than the table holds, or a journal of a few blocks' old bytes.
      layer.FileSizeLimit = limited.empty() ? largest + (256 << 10) : 1024;
      layer.FileSizeLimitSuffix = limited;
      TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
      ASSERT_TRUE(bulk.Buffering());
      // Small memos and a few large ones: the held writes may go out in any part of a post.
      for (int i = 0; i < 12000; ++i) {
        const std::size_t memo = i % 500 == 7 ? 150000 : 20 + (i * 37) % 700;
        try {
          ds.AppendRecord({"Voll " + std::to_string(i), std::to_string(3000 + i), std::string(memo, static_cast<char>('a' + i % 26))});
        } catch (const std::exception& error) {
          if (ds.State() == dsInsert) ds.Cancel();
          errors.push_back(error.what());
        }
      }
      try {
        bulk.Finish();
      } catch (const EDbfWriteError& error) {
        finishRaised = true;
        EXPECT_EQ(std::string(error.what()), kMsgWriteError);
      }
      ASSERT_TRUE(layer.Struck()) << context;
    }
    EXPECT_TRUE(finishRaised) << context;
    ASSERT_FALSE(errors.empty()) << context;
    for (const std::string& error : errors) EXPECT_EQ(error, kMsgWriteError) << context;
    EXPECT_EQ(Difference(Content(folder), before), "") << context;
    EXPECT_EQ(Findings(folder), std::vector<std::string>()) << context;
  }
}
