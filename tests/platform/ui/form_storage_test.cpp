/*
 * Saves a form's properties to an INI file and restores them into a second form, checking the raw
 * file in between. TStoredForm supplies the widgets, and its AddTo registers the properties a
 * storage handles, so it is called ahead of saving or restoring. Keys are grouped under the form's
 * object name, which is what ties a file's values to a form.
 */
#include "platform/ui/form_storage.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A small window with one stored property of each kind.
struct TStoredForm {
  QWidget Form;
  QCheckBox* Check = new QCheckBox(&Form);
  QLineEdit* Edit = new QLineEdit(&Form);
  QSpinBox* Spin = new QSpinBox(&Form);
  // Belongs to no widget: it is stored as Memo1.Height through the getter and setter given in
  // AddTo, so no object called Memo1 is needed.
  int Height = 89;

  TStoredForm() {
    Form.setObjectName(QStringLiteral("TTestForm"));
    Check->setObjectName(QStringLiteral("Check1"));
    Edit->setObjectName(QStringLiteral("Edit1"));
    Spin->setObjectName(QStringLiteral("Spin1"));
    // A QSpinBox stops at 99 by default and would clamp the 321 used below.
    Spin->setRange(0, 1000);
  }
  // The two lambdas capture this, so the form must stay in place and outlive the use of the
  // storage; the tests declare the form first.
  void AddTo(TFormStorage& storage) {
    storage.AddStoredProperty(QStringLiteral("Check1.Checked"));
    storage.AddStoredProperty(QStringLiteral("Edit1.Text"));
    storage.AddStoredProperty(QStringLiteral("Spin1.Value"));
    storage.AddStoredProperty(
        QStringLiteral("Memo1.Height"), [this] { return QString::number(Height); },
        [this](const QString& text) { Height = text.toInt(); });
  }
};

TEST(FormStorage, WritesNamedValuesInTheFormsGroupAndReadsThemBack) {
  QTemporaryDir folder;
  const QString ini = folder.filePath(QStringLiteral("pelmarin.ini"));
  {
    TStoredForm form;
    TFormStorage storage(form.Form, ini);
    form.AddTo(storage);
    form.Check->setChecked(true);
    form.Edit->setText(QStringLiteral("/daten/kunden"));
    form.Spin->setValue(321);
    form.Height = 140;
    storage.SaveFormPlacement();
  }
  QSettings raw(ini, QSettings::IniFormat);
  EXPECT_EQ(raw.value(QStringLiteral("TTestForm/Check1_Checked")).toString(), QStringLiteral("True"));
  EXPECT_EQ(raw.value(QStringLiteral("TTestForm/Edit1_Text")).toString(), QStringLiteral("/daten/kunden"));
  EXPECT_EQ(raw.value(QStringLiteral("TTestForm/Spin1_Value")).toString(), QStringLiteral("321"));
  EXPECT_EQ(raw.value(QStringLiteral("TTestForm/Memo1_Height")).toString(), QStringLiteral("140"));

  // Starts unchecked, empty, at 0 and at 89, so the values expected below can only come from the
  // file.
  TStoredForm restored;
  TFormStorage storage(restored.Form, ini);
  restored.AddTo(storage);
  storage.RestoreFormPlacement();
  EXPECT_TRUE(restored.Check->isChecked());
  EXPECT_EQ(restored.Edit->text(), QStringLiteral("/daten/kunden"));
  EXPECT_EQ(restored.Spin->value(), 321);
  EXPECT_EQ(restored.Height, 140);
}

TEST(FormStorage, UnreadableOrMissingValuesLeaveTheFormAsItIs) {
  QTemporaryDir folder;
  const QString ini = folder.filePath(QStringLiteral("pelmarin.ini"));
  {
    QSettings raw(ini, QSettings::IniFormat);
    // Neither a boolean nor a whole number can be read from these two, the third sits in another
    // form's group, and Memo1_Height is absent.
    raw.setValue(QStringLiteral("TTestForm/Check1_Checked"), QStringLiteral("vielleicht"));
    raw.setValue(QStringLiteral("TTestForm/Spin1_Value"), QStringLiteral("12x"));
    raw.setValue(QStringLiteral("TOtherForm/Edit1_Text"), QStringLiteral("fremd"));
  }
  TStoredForm form;
  form.Check->setChecked(true);
  form.Spin->setValue(7);
  form.Edit->setText(QStringLiteral("eigen"));
  TFormStorage storage(form.Form, ini);
  form.AddTo(storage);
  storage.RestoreFormPlacement();
  EXPECT_TRUE(form.Check->isChecked());
  EXPECT_EQ(form.Spin->value(), 7);
  EXPECT_EQ(form.Edit->text(), QStringLiteral("eigen"));
  EXPECT_EQ(form.Height, 89);
}

TEST(FormStorage, RejectsAPropertyThatDoesNotExist) {
  TStoredForm form;
  TFormStorage storage(form.Form, QStringLiteral("unused.ini"));
  // Three ways to fail: an unknown object, an unknown property of a known object, and a name
  // without a property part.
  EXPECT_THROW(storage.AddStoredProperty(QStringLiteral("Nobody.Checked")), std::invalid_argument);
  EXPECT_THROW(storage.AddStoredProperty(QStringLiteral("Check1.Colour")), std::invalid_argument);
  EXPECT_THROW(storage.AddStoredProperty(QStringLiteral("Check1")), std::invalid_argument);
}

}  // namespace
