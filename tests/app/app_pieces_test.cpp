// The main window's helpers: column captions, the search test, value lists, e-mail texts, the
// progress of long work and the table header check.
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/column_caption.h"
#include "app/mail_message.h"
#include "app/progress_steps.h"
#include "app/table_header_counts.h"
#include "app/search_text.h"
#include "app/value_list.h"
#include "platform/os/user_locale.h"

namespace {

TEST(ColumnCaption, LowerCasesAToZAndCapitalisesTheFirstLetter) {
  // Only the very first character can become a capital, so "_NOTIZ" gets none, and an empty name
  // still yields the colon.
  const struct {
    const char* Name;
    const char* Caption;
  } cases[] = {
      {"KUNDENNR", "Kundennr:"}, {"STRASSENR", "Strassenr:"}, {"PLZ", "Plz:"}, {"EMAIL", "Email:"},
      {"_NOTIZ", "_notiz:"},     {"X1_Y", "X1_y:"},           {"", ":"},
  };
  for (const auto& c : cases) EXPECT_EQ(ColumnCaption(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Caption)) << c.Name;
  // Letters outside A to Z keep their case.
  EXPECT_EQ(ColumnCaption(QStringLiteral("ÄRGER")), QStringLiteral("Ärger:"));
}

TEST(SearchText, FoldsCaseByTheTablesLanguage) {
  // In the ANSI code page 1252: \xFC is ü, \xDC is Ü, \xDF is ß, \xE9 is é, \xFF is ÿ, \x9F is Ÿ.
  ASSERT_EQ(os::AnsiCodePage(), 1252u);
  // The German and the US English locale must fold these letters alike.
  for (const std::uint32_t lcid : {0x0407u, 0x0409u}) {
    const TSearchFolding folding(lcid);
    // The search text is folded once beforehand, while Contains gets the values as they are stored
    // and has to fold them itself.
    const std::string search = folding.Fold("m\xFCller");
    EXPECT_EQ(search, "M\xDCLLER");
    const struct {
      const char* Value;
      bool Found;
    } cases[] = {
        {"M\xFCller", true}, {"M\xFCLLER", true}, {"M\xDCLLER", true}, {"Hans M\xDCller GmbH", true},
        {"Mueller", false},  {"", false},          {"M\xFCll", false},
    };
    for (const auto& c : cases) EXPECT_EQ(folding.Contains(c.Value, search), c.Found) << lcid << " " << c.Value;
    // An empty search text matches every value, so an empty search filters nothing out.
    EXPECT_TRUE(folding.Contains("irgendwas", ""));
    // No one-letter capital: \xDF stays, and "STRASSE" is not "stra\xDFe".
    EXPECT_EQ(folding.Fold("stra\xDF" "e"), "STRA\xDF" "E");
    EXPECT_FALSE(folding.Contains("STRASSE", folding.Fold("stra\xDF" "e")));
    // \xE9 lies 0x20 above its capital \xC9, but \xFF does not follow that rule: subtracting 0x20
    // would give \xDF, which is ß, instead of \x9F.
    EXPECT_EQ(folding.Fold("caf\xE9 \xFF"), "CAF\xC9 \x9F");
  }
  // The table's language driver chooses the rules; a byte without a locale takes the user's.
  EXPECT_EQ(SearchLocaleOfLanguageDriver(16), 0x0407u);
  EXPECT_EQ(SearchLocaleOfLanguageDriver(0), os::UserDefaultLcid());
}

// Copies the values out by index, so that one comparison checks number, order and content.
std::vector<std::string> Values(const TValueList& list) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < list.Count(); ++i) values.emplace_back(list.Value(i));
  return values;
}

TEST(ValueList, KeepsEachExactTextOnceInOrderOfFirstAppearance) {
  TValueList list;
  // The empty text counts as a value like any other, and "berlin" is not "Berlin".
  for (const char* town : {"Berlin", "berlin", "Berlin", "", "Hamburg", "", "berlin"}) list.Add(town);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"Berlin", "berlin", "", "Hamburg"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  // "Berlin" was held before Clear; had the lookup kept it, this Add would be dropped as a repeat.
  list.Add("Berlin");
  EXPECT_EQ(Values(list), (std::vector<std::string>{"Berlin"}));
}

TEST(ValueList, StaysExactWhileTheTableGrows) {
  // Enough values to grow the table several times; every third one repeats an earlier one.
  TValueList list;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    // i = 8 gives "v4", already added at i = 4. i = 5 gives "v2" for the first time, as i = 2
    // itself gave "v1".
    const std::string value = (i % 3 == 2) ? "v" + std::to_string(i / 2) : "v" + std::to_string(i);
    list.Add(value);
    // The expected list is built by plain linear search, which shares nothing with the lookup
    // under test.
    if (std::find(expected.begin(), expected.end(), value) == expected.end()) expected.push_back(value);
  }
  // The length 8 takes in the null byte and the four letters after it. Without it the string would
  // end at "mit" and could not show that the two texts are kept apart.
  list.Add(std::string("mit\0null", 8));
  expected.push_back(std::string("mit\0null", 8));
  list.Add("mit");
  expected.push_back("mit");
  EXPECT_EQ(Values(list), expected);
  // Frozen for a drop-down list, it still knows what it holds when more is added.
  list.Freeze();
  EXPECT_EQ(Values(list), expected);
  // "v0", "mit" and "v4999" were added before Freeze and "neu" comes twice, so the list grows by
  // exactly one.
  for (const char* value : {"v0", "mit", "neu", "v4999", "neu"}) list.Add(value);
  expected.push_back("neu");
  EXPECT_EQ(Values(list), expected);
}

TEST(MailMessage, DisplayNameAndGreetingFollowTheSalutation) {
  // Only the exact salutations "Herr" and "Frau" bring a greeting; "Dr.", the lower-case "herr"
  // and an empty one leave the body empty. The display name takes over whatever is given, and an
  // empty part leaves no double blank.
  const struct {
    const char* Salutation;
    const char* FirstName;
    const char* Surname;
    const char* DisplayName;
    const char* Body;
  } cases[] = {
      {"Herr", "Hans", "M\xC3\xBCller", "Herr Hans M\xC3\xBCller", "Sehr geehrter Herr M\xC3\xBCller,"},
      {"Frau", "", "Meier", "Frau Meier", "Sehr geehrte Frau Meier,"},
      {"", "Eva", "Schulz", "Eva Schulz", ""},
      {"Dr.", "", "Kurz", "Dr. Kurz", ""},
      {"herr", "", "Klein", "herr Klein", ""},
  };
  for (const auto& c : cases) {
    const TMailMessage message =
        BuildMailMessage(QString::fromUtf8(c.Salutation), QString::fromUtf8(c.FirstName), QString::fromUtf8(c.Surname),
                         QStringLiteral("a@b.de"));
    EXPECT_EQ(message.DisplayName, QString::fromUtf8(c.DisplayName)) << c.Surname;
    EXPECT_EQ(message.Body, QString::fromUtf8(c.Body)) << c.Surname;
    EXPECT_EQ(message.Address, QStringLiteral("a@b.de"));
  }
}

TEST(MailMessage, MailtoUrlCarriesRecipientAndBodyPercentEncoded) {
  const QUrl url = MailtoUrl(BuildMailMessage(QStringLiteral("Frau"), QString(), QStringLiteral("Meier"),
                                              QStringLiteral("meier@example.org")));
  const QByteArray encoded = url.toEncoded();
  EXPECT_TRUE(encoded.startsWith("mailto:")) << encoded.constData();
  EXPECT_FALSE(encoded.contains(' ')) << encoded.constData();
  EXPECT_FALSE(encoded.contains('<')) << encoded.constData();
  // The recipient is the URL's path, in the form name and address in angle brackets. It is decoded
  // before comparing, since the brackets and blanks must not appear raw in the encoded URL.
  EXPECT_EQ(QUrl::fromPercentEncoding(url.path().toUtf8()), QStringLiteral("Frau Meier <meier@example.org>"));
  EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("Sehr geehrte Frau Meier,"));
}

TEST(MailMessage, CustomerTextCannotAddRecipientsOrHeaders) {
  // Each text carries a character with a meaning of its own: the comma parts recipients, "&" and
  // "=" part query items, and "?" starts the query.
  const QUrl url = MailtoUrl(BuildMailMessage(QStringLiteral("Herr"), QStringLiteral("Hans, Dieter"),
                                              QStringLiteral("X&cc=spion@evil.test"),
                                              QStringLiteral("kunde@example.org?bcc=spion@evil.test")));
  const QUrlQuery query(url);
  EXPECT_FALSE(query.hasQueryItem(QStringLiteral("cc")));
  EXPECT_FALSE(query.hasQueryItem(QStringLiteral("bcc")));
  // The body must be the sole query item; the "&cc=" of the surname has to come back as part of
  // its text.
  EXPECT_EQ(query.queryItems().size(), 1);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("Sehr geehrter Herr X&cc=spion@evil.test,"));
  // The comma in the name must not split the recipient in two.
  EXPECT_TRUE(QUrl::fromPercentEncoding(url.path().toUtf8()).startsWith(QStringLiteral("\"Herr Hans, Dieter X&cc=")));
}

TEST(MailMessage, WithoutAnAddressOnlyTheBodyIsHandedOn) {
  const QUrl url = MailtoUrl(BuildMailMessage(QStringLiteral("Herr"), QString(), QStringLiteral("Ott"), QString()));
  // The name alone must not become a recipient, even though a display name could be built from
  // "Herr" and "Ott".
  EXPECT_TRUE(url.path().isEmpty());
  EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("Sehr geehrter Herr Ott,"));
}

TEST(ProgressSteps, OnlyWorkThatCanStopOffersAbbrechen) {
  TProgressSteps stoppable(nullptr, QStringLiteral("Arbeit"), 10, true);
  auto* button = stoppable.Dialog().findChild<QPushButton*>();
  // ASSERT ends the test here, as the next lines use the pointer.
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Abbrechen"));
  // A step before the click must pass; an exception here would fail the test.
  stoppable.Step();
  button->click();
  // The click itself throws nothing: the cancellation reaches the work at its next Step, which is
  // where callers have to expect it.
  EXPECT_THROW(stoppable.Step(), EProgressCancelled);

  // Without the last argument the work cannot be stopped, so the dialog has no button at all.
  TProgressSteps steady(nullptr, QStringLiteral("Arbeit"), 10);
  EXPECT_EQ(steady.Dialog().findChild<QPushButton*>(), nullptr);
  steady.Dialog().cancel();  // Escape: the work goes on all the same
  EXPECT_NO_THROW(steady.Step());
}

TEST(TableHeaderCounts, TellsTheClaimedAndTheWholeRecords) {
  QTemporaryDir folder;
  // Each call overwrites the same file, as WriteOnly empties it first. The QFile closes when the
  // lambda returns, so the bytes are written out before the reader opens it.
  const auto write = [&folder](const QByteArray& bytes) {
    const QString name = folder.filePath(QStringLiteral("t.dbf"));
    QFile file(name);
    // EXPECT is needed here: ASSERT returns without a value, which a lambda returning a name does
    // not allow.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return name;
  };
  // Header of 65 bytes, records of 11; five claimed.
  QByteArray header("\x03\x7d\x01\x01\x05\x00\x00\x00\x41\x00\x0b\x00", 12);
  // Fills the 12 given bytes up to the 65 the header is meant to have, so the records start where
  // it says.
  header.append(QByteArray(65 - 12, '\0'));
  // Whole counts complete records only: the cut file has 2 * 11 + 4 = 26 bytes after the header,
  // which makes 2. The end mark after five full records adds none.
  const struct {
    const char* name;
    QByteArray bytes;
    std::int64_t whole;
  } cases[] = {
      {"all five and the end mark", header + QByteArray(5 * 11, ' ') + "\x1a", 5},
      {"cut inside the third", header + QByteArray(2 * 11 + 4, ' '), 2},
      {"header only", header, 0},
  };
  for (const auto& c : cases) {
    const auto counts = ReadTableHeaderCounts(write(c.bytes));
    ASSERT_TRUE(counts.has_value()) << c.name;
    // The claimed number comes from the header, so it stays 5 however much of the data is there.
    EXPECT_EQ(counts->Claimed, 5) << c.name;
    EXPECT_EQ(counts->Whole, c.whole) << c.name;
  }
  // An empty file, one of twelve zero bytes and a missing one give no result at all, which callers
  // can tell from a valid table with no records.
  EXPECT_FALSE(ReadTableHeaderCounts(write(QByteArray())).has_value());
  EXPECT_FALSE(ReadTableHeaderCounts(write(QByteArray(12, '\0'))).has_value());
  EXPECT_FALSE(ReadTableHeaderCounts(folder.filePath(QStringLiteral("fehlt.dbf"))).has_value());
}

}  // namespace
