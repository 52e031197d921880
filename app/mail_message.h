#pragma once

#include <QString>
#include <QUrl>

// A new e-mail to one customer, handed to the desktop's mail program for the user to finish.
struct TMailMessage {
  QString DisplayName;  // "Frau Erika Meier"
  QString Address;      // "erika@example.org"
  QString Body;         // "Sehr geehrte Frau Meier,"
};

// Builds display name and greeting from a customer's salutation, first name and surname.
TMailMessage BuildMailMessage(const QString& salutation, const QString& firstName, const QString& surname,
                              const QString& address);

// The mailto: URL of `message`: recipient "Display Name <address>" and the body, both
// percent-encoded, so that no customer text can add recipients or header fields.
QUrl MailtoUrl(const TMailMessage& message);
