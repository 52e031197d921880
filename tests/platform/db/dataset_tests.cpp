/*
 * Checks the dataset base, its fields, links, field definitions and date helpers, using
 * TMemDataSet as the storage. Most dataset tests build a Fixture with numbered records, move or
 * edit through the public calls, and compare names, states or the events a TRecordingLink
 * collected. WindowNames shows which records a link's window holds, so scrolling can be checked
 * apart from the current record. Where the number of fetches or a refused post matters, the tests
 * use the counter and the switch of TMemDataSet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/blob_field.h"
#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/db/date_time.h"
#include "platform/db/field_data_link.h"
#include "tests/platform/db/mem_dataset.h"

namespace {

// A dataset with a name column and a number column holding `count` records "r1".."rN".
struct Fixture {
  TMemDataSet ds;
  // Records go in through Append and Post, so they get ids 1 to count in that order. A count of 0
  // leaves an open, empty dataset, and otherwise the fixture starts on "r1".
  explicit Fixture(int count) {
    ds.FieldDefs().Add("NAME", ftString, 10);
    ds.FieldDefs().Add("NUM", ftInteger);
    ds.Open();
    for (int i = 1; i <= count; ++i) {
      ds.Append();
      // The lower case name is deliberate use of a lookup that ignores case; the column is defined
      // as NAME.
      ds.FieldByName("name").SetAsString("r" + std::to_string(i));
      ds.FieldByName("NUM").SetAsInteger(i);
      ds.Post();
    }
    ds.First();
  }
  std::string Name() const { return ds.FieldByName("NAME").AsString(); }
};

// A link that records what it is told, with a window of its own size.
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Events;
  int Scrolled = 0;

 protected:
  void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Events.push_back("changed"); }
  void DataSetScrolled(std::int32_t distance) override {
    Scrolled += distance;
    Events.push_back("scrolled");
  }
  void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
  // A null field stands for a change of the whole record, so it is logged without a name.
  void RecordChanged(TField* field) override {
    Events.push_back(field != nullptr ? "field " + field->FieldName() : "record");
  }
};

// The names a link's window shows, read the way a grid paints its rows.
std::vector<std::string> WindowNames(TDataLink& link, TDataSet& ds) {
  std::vector<std::string> names;
  // Field reads follow the link's active row, so the loop moves that row and must put it back, or
  // the dataset would go on reading from the last row painted.
  const std::int32_t saved = link.ActiveRecord();
  for (std::int32_t row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    names.push_back(ds.FieldByName("NAME").AsString());
  }
  link.SetActiveRecord(saved);
  return names;
}

}  // namespace

TEST(DataSetTest, ClosedAndOpenChecksUseTheBaseTexts) {
  TMemDataSet ds;
  ds.FieldDefs().Add("NAME", ftString, 10);
  EXPECT_THROW(
      {
        try {
          ds.Edit();
        } catch (const EDatabaseError& e) {
          EXPECT_STREQ("Cannot perform this operation on a closed dataset", e.what());
          // Rethrown so that EXPECT_THROW sees it. A call that raises nothing, or another type,
          // fails the test as well.
          throw;
        }
      },
      EDatabaseError);
  ds.Open();
  try {
    ds.AddField(std::make_unique<TMemoField>());
    FAIL() << "adding a field to an open dataset must fail";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ("Cannot perform this operation on an open dataset", e.what());
  }
  // Posting the blank record returns the dataset to browse state with a current record, so the
  // write below is refused for its state and not for lack of a record.
  ds.Append();
  ds.Post();
  try {
    ds.FieldByName("NAME").SetAsString("x");
    FAIL() << "writing in browse state must fail";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ("Dataset not in edit or insert mode", e.what());
  }
  try {
    ds.FieldByName("NOPE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ("Field 'NOPE' not found", e.what());
  }
  // FindField answers null for an unknown name where FieldByName raises.
  EXPECT_EQ(nullptr, ds.FindField("nope"));
  EXPECT_EQ(&ds.Fields(0), ds.FindField("name"));
}

// An empty dataset is at both ends at once, so neither loop body runs for a count of 0.
TEST(DataSetTest, WalksForwardAndBackwardWithEofAndBof) {
  for (int count : {0, 1, 5}) {
    Fixture f(count);
    SCOPED_TRACE(count);
    std::vector<std::string> forward;
    // Eof turns true when Next finds nothing more, not on reaching the last record, so the last
    // one is still collected.
    for (f.ds.First(); !f.ds.Eof(); f.ds.Next()) forward.push_back(f.Name());
    std::vector<std::string> backward;
    // Names go in at the front, which turns the backward walk into forward order for the
    // comparison below.
    for (f.ds.Last(); !f.ds.Bof(); f.ds.Prior()) backward.insert(backward.begin(), f.Name());
    ASSERT_EQ(static_cast<std::size_t>(count), forward.size());
    EXPECT_EQ(forward, backward);
    if (count > 0) {
      EXPECT_EQ("r1", forward.front());
      EXPECT_EQ("r" + std::to_string(count), forward.back());
    }
    EXPECT_EQ(count == 0, f.ds.IsEmpty());
  }
}

TEST(DataSetTest, MoveByReportsTheDistanceMovedAndStopsAtTheEnds) {
  Fixture f(5);
  EXPECT_EQ(3, f.ds.MoveBy(3));
  EXPECT_EQ("r4", f.Name());
  // From r4 there is one record left, so a request for 10 moves 1 and sets Eof. Going back 10 from
  // r5 moves 4 in the same way.
  EXPECT_EQ(1, f.ds.MoveBy(10));
  EXPECT_TRUE(f.ds.Eof());
  EXPECT_EQ("r5", f.Name());
  EXPECT_EQ(-4, f.ds.MoveBy(-10));
  EXPECT_TRUE(f.ds.Bof());
  EXPECT_EQ("r1", f.Name());
}

TEST(DataSetTest, LinkWindowFollowsScrollingWithoutReadingEverything) {
  Fixture f(100);
  TDataSource source(&f.ds);
  TRecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  EXPECT_EQ(4, f.ds.BufferCount());
  f.ds.First();
  EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r3", "r4"}), WindowNames(grid, f.ds));
  EXPECT_EQ(0, grid.ActiveRecord());
  // r4 is already in the window, so the active row moves from 0 to 3 and the window stays.
  f.ds.MoveBy(3);
  EXPECT_EQ(3, grid.ActiveRecord());
  // Set to zero here so that the next check counts the fetches of this one Next.
  f.ds.GetRecordCalls = 0;
  f.ds.Next();
  // One fetch moves the full window by one record.
  EXPECT_EQ(1, f.ds.GetRecordCalls);
  EXPECT_EQ((std::vector<std::string>{"r2", "r3", "r4", "r5"}), WindowNames(grid, f.ds));
  EXPECT_EQ(3, grid.ActiveRecord());
  EXPECT_EQ("r5", f.Name());
  // Goes from r5 to r2 inside the window r2 to r5. The Prior after it has to bring in r1 from
  // outside.
  f.ds.MoveBy(-3);
  EXPECT_EQ(0, grid.ActiveRecord());
  f.ds.Prior();
  EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r3", "r4"}), WindowNames(grid, f.ds));
  f.ds.Last();
  EXPECT_EQ((std::vector<std::string>{"r97", "r98", "r99", "r100"}), WindowNames(grid, f.ds));
  EXPECT_EQ(3, grid.ActiveRecord());
  // The counter has run on since it was set to zero, so the limit also covers the jump to the end:
  // 100 records must not be read to show four.
  EXPECT_LT(f.ds.GetRecordCalls, 20);
}

TEST(DataSetTest, TwoLinksWithDifferentWindowsKeepTheActiveRecordInView) {
  Fixture f(20);
  TDataSource source(&f.ds);
  // The edit link keeps its default window of one row, so its active row stays 0 and that row must
  // be the current record, while the grid's five rows move around it.
  TRecordingLink grid, edit;
  grid.SetBufferCount(5);
  grid.SetDataSource(&source);
  edit.SetDataSource(&source);
  // Twelve steps from r1 end on r13, well past the five rows, so the grid window has to scroll on
  // the way.
  for (int i = 0; i < 12; ++i) {
    f.ds.Next();
    ASSERT_GE(grid.ActiveRecord(), 0);
    ASSERT_LT(grid.ActiveRecord(), 5);
    EXPECT_EQ(0, edit.ActiveRecord());
    EXPECT_EQ((std::vector<std::string>{f.Name()}), WindowNames(edit, f.ds));
  }
  EXPECT_EQ("r13", f.Name());
}

TEST(DataSetTest, InsertAppendPostCancelAndDeleteKeepTheWindowRight) {
  Fixture f(3);
  f.ds.Next();  // r2
  // Insert puts the new record before the current one, so with r2 current it becomes number 2 and
  // r2 becomes number 3.
  f.ds.Insert();
  EXPECT_EQ(dsInsert, f.ds.State());
  f.ds.FieldByName("NAME").SetAsString("new");
  f.ds.Post();
  EXPECT_EQ(dsBrowse, f.ds.State());
  EXPECT_EQ("new", f.Name());
  EXPECT_EQ(2, f.ds.RecNo());
  std::vector<std::string> all;
  for (f.ds.First(); !f.ds.Eof(); f.ds.Next()) all.push_back(f.Name());
  EXPECT_EQ((std::vector<std::string>{"r1", "new", "r2", "r3"}), all);

  f.ds.First();
  f.ds.Next();
  f.ds.Next();  // r2
  f.ds.Insert();
  f.ds.FieldByName("NAME").SetAsString("dropped");
  // Cancel must go back to the record that was current before Insert, with the count still at 4.
  f.ds.Cancel();
  EXPECT_EQ("r2", f.Name());
  EXPECT_EQ(4, f.ds.RecordCount());

  f.ds.Append();
  f.ds.Cancel();
  EXPECT_EQ(4, f.ds.RecordCount());

  // The second record is "new". Deleting it makes the record behind it, r2, current.
  f.ds.First();
  f.ds.Next();
  f.ds.Delete();
  EXPECT_EQ("r2", f.Name());
  EXPECT_EQ(3, f.ds.RecordCount());
  f.ds.Last();
  // r3 has no record behind it, so the one before it becomes current. Landing there is not a move
  // past the end, so Eof stays false.
  f.ds.Delete();
  EXPECT_EQ("r2", f.Name());
  EXPECT_TRUE(f.ds.Eof() == false);
}

TEST(DataSetTest, EditPostAndCancelAndTheModifiedFlag) {
  Fixture f(2);
  f.ds.Edit();
  EXPECT_EQ(dsEdit, f.ds.State());
  // Edit alone does not count as a modification; the flag waits for a written value.
  EXPECT_FALSE(f.ds.Modified());
  f.ds.FieldByName("NAME").SetAsString("changed");
  EXPECT_TRUE(f.ds.Modified());
  f.ds.Cancel();
  EXPECT_EQ("r1", f.Name());
  f.ds.Edit();
  f.ds.FieldByName("NAME").SetAsString("changed");
  // Moving away posts a modified record.
  f.ds.Next();
  f.ds.First();
  EXPECT_EQ("changed", f.Name());
  // A failed post leaves the dataset in edit state with the input kept.
  f.ds.Edit();
  f.ds.FieldByName("NAME").SetAsString("again");
  // The switch resets itself when it fires, so the second Post below goes through with the kept
  // input.
  f.ds.FailNextPost = true;
  EXPECT_THROW(f.ds.Post(), EDatabaseError);
  EXPECT_EQ(dsEdit, f.ds.State());
  EXPECT_EQ("again", f.Name());
  f.ds.Post();
  EXPECT_EQ("again", f.Name());
}

TEST(DataSetTest, EditOnAnEmptyDatasetInserts) {
  Fixture f(0);
  // With no record to edit, Edit starts a new one, so callers must be ready for dsInsert after it.
  f.ds.Edit();
  EXPECT_EQ(dsInsert, f.ds.State());
  // Called while the insert is still open; it must go through without raising.
  f.ds.InsertRecord();
}

TEST(DataSetTest, InsertRecordAndAppendRecordPostAtOnce) {
  Fixture f(2);
  // Values are given as text in field order: "app" goes to NAME and "7" to NUM.
  f.ds.AppendRecord({"app", "7"});
  EXPECT_EQ(dsBrowse, f.ds.State());
  EXPECT_EQ("app", f.Name());
  EXPECT_EQ(7, f.ds.FieldByName("NUM").AsInteger());
  f.ds.First();
  // Without values a blank record is posted before r1. It becomes number 1 with NAME null, and the
  // count goes from 3 to 4.
  f.ds.InsertRecord();
  EXPECT_EQ(4, f.ds.RecordCount());
  EXPECT_TRUE(f.ds.FieldByName("NAME").IsNull());
  EXPECT_EQ(1, f.ds.RecNo());
  // A value that does not fit raises, and nothing is added.
  EXPECT_THROW(f.ds.AppendRecord({"x", "seven"}), EDatabaseError);
  EXPECT_EQ(4, f.ds.RecordCount());
  EXPECT_EQ(dsBrowse, f.ds.State());
}

TEST(DataSetTest, BookmarksReturnToTheirRecordAndCompare) {
  Fixture f(30);
  f.ds.MoveBy(5);
  const TBookmark mark = f.ds.GetBookmark();
  // The size is what TMemDataSet sets in its constructor, the width of a record id.
  ASSERT_EQ(4u, mark.size());
  f.ds.Last();
  const TBookmark last = f.ds.GetBookmark();
  f.ds.GotoBookmark(mark);
  EXPECT_EQ("r6", f.Name());
  EXPECT_EQ(-1, f.ds.CompareBookmarks(mark, last));
  EXPECT_EQ(1, f.ds.CompareBookmarks(last, mark));
  EXPECT_EQ(0, f.ds.CompareBookmarks(mark, mark));
  // An empty bookmark sorts before a real one, and two empty ones are equal.
  EXPECT_EQ(-1, f.ds.CompareBookmarks({}, mark));
  EXPECT_EQ(1, f.ds.CompareBookmarks(mark, {}));
  EXPECT_EQ(0, f.ds.CompareBookmarks({}, {}));
}

TEST(DataSetTest, FilterEventHidesRecordsAndSeesTheRecordItTests) {
  Fixture f(10);
  std::vector<std::string> seen;
  // The handler runs while the candidate record is tested, so field reads inside it must give that
  // record and not the current one. With NUM from 1 to 10, the records 3, 6 and 9 pass.
  f.ds.OnFilterRecord = [&](TDataSet& ds, bool& accept) {
    EXPECT_EQ(dsFilter, ds.State());
    seen.push_back(ds.FieldByName("NAME").AsString());
    accept = ds.FieldByName("NUM").AsInteger() % 3 == 0;
  };
  f.ds.SetFiltered(true);
  std::vector<std::string> shown;
  for (f.ds.First(); !f.ds.Eof(); f.ds.Next()) shown.push_back(f.Name());
  EXPECT_EQ((std::vector<std::string>{"r3", "r6", "r9"}), shown);
  EXPECT_FALSE(seen.empty());
  // Changing the filter returns to the first record, which is r1 again once nothing is hidden.
  f.ds.SetFiltered(false);
  EXPECT_EQ("r1", f.Name());
}

TEST(DataSetTest, DataLinksHearAboutStateRecordAndFieldChanges) {
  Fixture f(3);
  TDataSource source(&f.ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  EXPECT_EQ((std::vector<std::string>{"active"}), link.Events);
  // Drops the "active" from attaching, so the list below starts with the move.
  link.Events.clear();
  f.ds.Next();
  f.ds.Edit();
  f.ds.FieldByName("NUM").SetAsInteger(42);
  f.ds.Post();
  f.ds.Close();
  // The order is part of the check: Next gives "scrolled", Edit brings "editing", the written
  // value "field NUM", and Close the final "inactive".
  EXPECT_EQ((std::vector<std::string>{"scrolled", "editing", "record", "field NUM", "browsing", "changed",
                                      "inactive"}),
            link.Events);
  EXPECT_EQ(1, link.Scrolled);  // the one-record window moved one record on
}

TEST(DataSetTest, DisableControlsDefersNotificationsToOneChange) {
  Fixture f(5);
  TDataSource source(&f.ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  link.Events.clear();
  f.ds.DisableControls();
  // The calls nest. After two of them the first EnableControls still holds everything back, and
  // the second sends a single "changed" for the whole walk.
  f.ds.DisableControls();
  for (f.ds.First(); !f.ds.Eof(); f.ds.Next()) {
  }
  f.ds.EnableControls();
  EXPECT_TRUE(link.Events.empty());
  f.ds.EnableControls();
  EXPECT_EQ((std::vector<std::string>{"changed"}), link.Events);
}

TEST(DataSetTest, FieldDataLinkEditsThroughTheDataSource) {
  Fixture f(2);
  TDataSource source(&f.ds);
  TFieldDataLink link;
  int changes = 0;
  std::string pending;
  link.OnDataChange = [&] { ++changes; };
  // Stands in for a control that keeps typed text to itself until the link asks for it.
  link.OnUpdateData = [&] { link.Field()->SetAsString(pending); };
  link.SetDataSource(&source);
  link.SetFieldName("name");
  ASSERT_NE(nullptr, link.Field());
  EXPECT_TRUE(link.EditField());
  EXPECT_EQ(dsEdit, f.ds.State());
  pending = "typed";
  // Tells the link that the text in pending is not in the field yet. Post then has the link call
  // OnUpdateData, which writes "typed" before the record is stored.
  link.SetModified(true);
  f.ds.Post();
  EXPECT_EQ("typed", f.Name());
  source.SetAutoEdit(false);
  // The dataset is back in browse state after Post, and without auto edit the link may not start
  // an edit by itself.
  EXPECT_FALSE(link.EditField());
  EXPECT_GT(changes, 0);
  link.SetFieldName("");
  EXPECT_EQ(nullptr, link.Field());
}

TEST(FieldTest, TextAndTypedValuesOfEachKind) {
  TMemDataSet ds;
  ds.FieldDefs().Add("S", ftString, 5);
  ds.FieldDefs().Add("B", ftBoolean);
  ds.FieldDefs().Add("I", ftInteger);
  ds.FieldDefs().Add("L", ftLargeint);
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("D", ftDate);
  ds.FieldDefs().Add("T", ftDateTime);
  ds.FieldDefs().Add("M", ftMemo);
  ds.Open();
  ds.Append();
  // The cases write to one open record in turn, so a later case for the same field replaces the
  // earlier value. Text is cut to the field size of 5, blanks around a number are dropped, and
  // dates are read in two notations but written in one.
  struct Case {
    const char* field;
    const char* input;
    const char* text;
  } cases[] = {
      {"S", "abcdefgh", "abcde"},           {"B", "t", "True"},
      {"B", "nein", "False"},               {"I", " -42 ", "-42"},
      {"L", "9000000000", "9000000000"},    {"F", "3.25", "3.25"},
      {"D", "17.05.2014", "2014-05-17"},    {"D", "2000-02-29", "2000-02-29"},
      {"T", "2000-01-01 12:30:05", "2000-01-01 12:30:05"},
      {"M", "line 1\nline 2", "line 1\nline 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
    ds.FieldByName(c.field).SetAsString(c.input);
    EXPECT_EQ(c.text, ds.FieldByName(c.field).AsString());
    EXPECT_FALSE(ds.FieldByName(c.field).IsNull());
  }
  // These typed reads see the last case of their field: "nein" for B and 2000-02-29 for D.
  EXPECT_TRUE(ds.FieldByName("B").AsBoolean() == false);
  EXPECT_EQ(9000000000LL, ds.FieldByName("L").AsLargeInt());
  EXPECT_DOUBLE_EQ(3.25, ds.FieldByName("F").AsFloat());
  EXPECT_DOUBLE_EQ(*TryEncodeDate(2000, 2, 29), ds.FieldByName("D").AsDateTime());
  // The texts are compared in full. "12x" is no number at all, while 99999999999 is a number
  // beyond 32 bits, and the two get different messages.
  struct Bad {
    const char* field;
    const char* input;
    const char* message;
  } bad[] = {
      {"B", "maybe", "'maybe' is not a valid boolean value for field 'B'"},
      {"I", "12x", "'12x' is not a valid integer value for field 'I'"},
      {"I", "99999999999", "Value 99999999999 is out of range for field 'I'"},
      {"F", "1,5", "'1,5' is not a valid floating point value for field 'F'"},
      {"D", "2014-02-30", "'2014-02-30' is not a valid date for field 'D'"},
  };
  for (const Bad& b : bad) {
    try {
      ds.FieldByName(b.field).SetAsString(b.input);
      // Unlike FAIL, this does not leave the test, so the remaining inputs are still tried.
      ADD_FAILURE() << b.input;
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(b.message, e.what());
    }
  }
  // Empty text clears every kind but text.
  for (const char* name : {"B", "I", "F", "D", "M"}) {
    ds.FieldByName(name).SetAsString("");
    EXPECT_TRUE(ds.FieldByName(name).IsNull()) << name;
  }
  ds.Post();
  // S was not among the cleared fields, so the cut text must survive the post.
  EXPECT_EQ("abcde", ds.FieldByName("S").AsString());
  EXPECT_EQ("", ds.FieldByName("M").AsString());
}

// Umlauts and the line break must come back byte for byte. After Post the dataset is browsing, so
// writing to the memo is refused like any other field write.
TEST(FieldTest, MemoContentIsPostedAndReadBack) {
  TMemDataSet ds;
  ds.FieldDefs().Add("M", ftMemo);
  ds.Open();
  ds.Append();
  ds.FieldByName("M").SetAsString("Grüße\r\nzweite Zeile");
  ds.Post();
  ds.First();
  EXPECT_EQ("Grüße\r\nzweite Zeile", ds.FieldByName("M").AsString());
  EXPECT_THROW(ds.FieldByName("M").SetAsString("x"), EDatabaseError);
}

TEST(FieldDefsTest, AddAssignFindAndDuplicates) {
  TFieldDefs defs;
  defs.Add("Firma", ftString, 45);
  defs.Add("Mehr", ftMemo);
  // Names are unique without regard to case, so "FIRMA" clashes with "Firma" and is not added.
  EXPECT_THROW(defs.Add("FIRMA", ftString, 3), EDatabaseError);
  TFieldDefs copy;
  copy.Assign(defs);
  ASSERT_EQ(2, copy.Count());
  EXPECT_EQ("Mehr", copy[1].Name());
  EXPECT_EQ(ftMemo, copy[1].DataType());
  EXPECT_EQ(45, copy[0].Size());
  EXPECT_EQ(2, copy.Find("mehr").FieldNo());
  EXPECT_EQ(-1, copy.IndexOf("none"));
  // Field numbers follow the position: with the first definition gone, "Mehr" goes from number 2
  // to 1. The original list keeps both, as Assign made separate definitions.
  copy.Delete(0);
  EXPECT_EQ(1, copy[0].FieldNo());
  EXPECT_EQ(2, defs.Count());
}

TEST(DateTimeTest, TimeStampsAndDayNumbers) {
  const TDateTime y2k = *TryEncodeDate(2000, 1, 1);
  // Time stamps count days from 1 for 0001-01-01, while a TDateTime counts from 30 December 1899,
  // day 693594. So 1 January 2000 is 36526 + 693594 = 730120.
  EXPECT_EQ(730120, DateTimeToTimeStamp(y2k).Date);
  EXPECT_EQ(693594, DateTimeToTimeStamp(0).Date);
  // 43,200,000 milliseconds are 12 hours, half a day.
  EXPECT_DOUBLE_EQ(y2k + 0.5, TimeStampToDateTime(TTimeStamp{43'200'000, 730120}));
  // Before day 0 the fraction still counts forward in time: -1 - 0.25 is -1.25, which means day -1
  // at 06:00, not 18:00 of the day before.
  const TDateTime before = *TryEncodeDate(1899, 12, 29) - 0.25;  // 29 Dec 1899 06:00
  EXPECT_EQ("1899-12-29 06:00:00", DateTimeToText(before));
  EXPECT_DOUBLE_EQ(before, TimeStampToDateTime(DateTimeToTimeStamp(before)));
  EXPECT_EQ("0001-01-01", DateToText(TimeStampToDateTime(TTimeStamp{0, 1})));
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
}

TEST(DataSetTest, ResizingALinkWindowKeepsTheCurrentRecord) {
  Fixture f(100);
  TDataSource source(&f.ds);
  TRecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  f.ds.MoveBy(49);
  ASSERT_EQ("r50", f.Name());
  // The sizes grow and shrink in turn, and 200 asks for more rows than there are records, so that
  // window ends up with 100.
  for (std::int32_t rows : {10, 3, 1, 7, 200}) {
    SCOPED_TRACE(rows);
    grid.SetBufferCount(rows);
    EXPECT_EQ("r50", f.Name());
    const std::vector<std::string> window = WindowNames(grid, f.ds);
    EXPECT_EQ(static_cast<std::size_t>(std::min(rows, 100)), window.size());
    // An ASSERT, since the next line uses this row as an index into the window.
    ASSERT_LT(grid.ActiveRecord(), static_cast<std::int32_t>(window.size()));
    EXPECT_EQ("r50", window[static_cast<std::size_t>(grid.ActiveRecord())]);
    // The window is consecutive records.
    for (std::size_t i = 1; i < window.size(); ++i)
      EXPECT_EQ(std::stoi(window[i - 1].substr(1)) + 1, std::stoi(window[i].substr(1)));
  }
  f.ds.Next();
  EXPECT_EQ("r51", f.Name());
}

TEST(DataSetTest, ADatasetDestroyedBeforeItsSourceLeavesTheLinksInactive) {
  TDataSource source;
  TRecordingLink link;
  link.SetDataSource(&source);
  {
    // The fixture dies at the end of this block, before the source and the link. The source must
    // let go of the dataset by then, or the checks below would reach a destroyed object.
    Fixture f(3);
    source.SetDataSet(&f.ds);
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(nullptr, source.DataSet());
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(dsInactive, source.State());
}
