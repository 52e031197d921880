/*
 * Builds a fixed-size dialog with a drawn picture, some lines of text, a link button and OK. The
 * constructor does nearly all the work: it creates the widgets, nests their layouts in a sunken
 * panel and connects both buttons. After that, OK accepts the dialog, while the link button goes
 * through the TDialogs reference, which the dialog does not own and which must outlive it.
 */
#include "app/about_box.h"

#include <QDate>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"

namespace {

// The product picture: a card of the card file.
QPixmap ProductPicture() {
  QPixmap picture(96, 96);
  // A new pixmap has undefined contents, so it is cleared first; the corners outside the rounded
  // square stay transparent.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, 96);
  gradient.setColorAt(0, QColor(0x3b, 0x6e, 0xa8));
  gradient.setColorAt(1, QColor(0x1d, 0x3f, 0x66));
  painter.setBrush(gradient);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(4, 4, 88, 88), 12, 12);
  painter.setBrush(QColor(0xfa, 0xf7, 0xee));
  painter.drawRoundedRect(QRectF(18, 26, 60, 44), 4, 4);
  painter.setPen(QPen(QColor(0x1d, 0x3f, 0x66), 3));
  // The lines lie 11 pixels apart, at y = 38, 49 and 60. All start at x = 26; line % 2 shortens
  // the middle one, which ends at 58 instead of 70.
  for (int line = 0; line < 3; ++line) painter.drawLine(26, 38 + 11 * line, 70 - 12 * (line % 2), 38 + 11 * line);
  return picture;
}

}  // namespace

TAboutBox::TAboutBox(TDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      ProductName(new QLabel(QStringLiteral("Norvaxe Pelmarin 1.0"))),
      Copyright(new QLabel(NoticeText(QDate::currentDate().year()))),
      WebSiteButton(new QPushButton(QString::fromLatin1(kMakerWebSite))),
      OKButton(new QPushButton(QStringLiteral("OK"), this)),
      FDialogs(dialogs) {
  setObjectName(QStringLiteral("TAboutBox"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* picture = new QLabel(panel);
  picture->setPixmap(ProductPicture());
  picture->setAlignment(Qt::AlignTop);

  QFont heading = ProductName->font();
  heading.setBold(true);
  heading.setPixelSize(24);
  ProductName->setFont(heading);
  ProductName->setFixedHeight(QFontMetrics(heading).height());

  auto* texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Copyright);
  texts->addSpacing(8);
  texts->addWidget(new QLabel(QStringLiteral("Kundenkartei für den Linux-Desktop"), panel));
  texts->addWidget(new QLabel(QStringLiteral("Norvaxe Software"), panel));
  texts->addWidget(WebSiteButton, 0, Qt::AlignLeft);
  texts->addStretch();
  // These three were created without a parent, before the panel existed; from here on the panel
  // owns and deletes them.
  ProductName->setParent(panel);
  Copyright->setParent(panel);
  WebSiteButton->setParent(panel);

  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addWidget(picture);
  panelLayout->addSpacing(12);
  panelLayout->addLayout(texts);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  // Holds the dialog at its layout's size hint, so it fits the texts and the user cannot resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  OKButton->setDefault(true);
  // A click on the web button leaves the focus on OK, so that Enter afterwards closes the box
  // instead of opening the site again; tabbed to, the web button takes Enter itself.
  WebSiteButton->setFocusPolicy(Qt::TabFocus);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(WebSiteButton, &QPushButton::clicked, this, &TAboutBox::WebSiteButtonClick);
}

QString TAboutBox::NoticeText(int year) {
  return QStringLiteral("Copyright © %1 Norvaxe. Alle Rechte vorbehalten.").arg(year);
}

void TAboutBox::WebSiteButtonClick() { FDialogs.OpenUrl(QUrl(QString::fromLatin1(kMakerWebSite))); }
