#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

// Customers as vCards: written as vCard 3.0 in UTF-8, read from vCard 2.1, 3.0 and 4.0 files as
// address books write them (Outlook: 2.1 with quoted-printable values and a character set of
// their own; Thunderbird: 3.0 or 4.0 in UTF-8), several cards to a file.

// The customer table's columns a card carries, by their names in the table.
enum TContactColumn {
  ccFirma, ccName, ccVorname, ccAnrede, ccStrasseNr, ccPlz, ccOrt, ccLand,
  ccTelefon, ccFax, ccHandy, ccEmail, ccMehr, ccKundennr, ccCount
};
inline constexpr const char* kContactColumnNames[ccCount] = {"FIRMA", "NAME", "VORNAME", "ANREDE", "STRASSENR",
                                                             "PLZ", "ORT", "LAND", "TELEFON", "FAX", "HANDY",
                                                             "EMAIL", "MEHR", "KUNDENNR"};

// One customer; line breaks in a value are "\n".
using TContact = std::array<QString, ccCount>;

// The card of one customer, lines ending CR LF and folded at 75 bytes. The customer number goes
// as X-KUNDENNR, which only this program reads back.
QByteArray WriteVCard(const TContact& contact);

// The cards of a file, in their order; what is not a card (text around them) is passed over.
// `unreadable` counts cards that began but never ended.
std::vector<TContact> ReadVCards(const QByteArray& bytes, std::size_t* unreadable = nullptr);
