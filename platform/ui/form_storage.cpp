/*
 * Saves and restores a window's placement and a list of registered values in an INI file. Each
 * value is a pair of read and write functions; a property given by name is wrapped into such a
 * pair, so saving and restoring treat both kinds alike. Properties must be registered before
 * RestoreFormPlacement, because it goes through the list only once. The form is held by reference
 * and has to outlive this object.
 */
#include "platform/ui/form_storage.h"

#include <QSettings>
#include <QVariant>
#include <QWidget>

#include <stdexcept>
#include <utility>

namespace {

// "UserFolderCheck.Checked" becomes the key "UserFolderCheck_Checked".
QString ValueName(const QString& storedProperty) {
  QString name = storedProperty;
  name.replace(QLatin1Char('.'), QLatin1Char('_'));
  return name;
}

// "Checked" becomes "checked", the spelling Qt uses for its properties.
QByteArray QtPropertyName(const QString& property) {
  QString name = property;
  if (!name.isEmpty()) name[0] = name[0].toLower();
  return name.toLatin1();
}

QString VariantText(const QVariant& value) {
  // QVariant would write "true" in lower case, so yes/no values take their own path.
  if (value.typeId() == QMetaType::Bool) return TFormStorage::BoolText(value.toBool());
  return value.toString();
}

// Converts `text` to the type of the property's current value; false when the text does not fit.
bool VariantFromText(const QString& text, const QVariant& current, QVariant& result) {
  // The property's present type decides how the text is read: a yes/no value accepts "True" or
  // "False" in any case, and an integer must convert completely, so "12x" is refused.
  switch (current.typeId()) {
    case QMetaType::Bool:
      if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) result = true;
      else if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) result = false;
      else return false;
      return true;
    case QMetaType::Int: {
      bool ok = false;
      const int number = text.toInt(&ok);
      if (!ok) return false;
      result = number;
      return true;
    }
    default:
      // Other types get the plain text, and setProperty is left to convert it.
      result = text;
      return true;
  }
}

}  // namespace

TFormStorage::TFormStorage(QWidget& form, QString iniFileName) : FForm(form), FIniFileName(std::move(iniFileName)) {}

QString TFormStorage::Section() const { return FForm.objectName(); }

void TFormStorage::AddStoredProperty(const QString& storedProperty) {
  const qsizetype dot = storedProperty.indexOf(QLatin1Char('.'));
  // Catches a missing dot (-1) and an empty component name (0). In "DirectoryEdit1.Text" the dot
  // is at 14, giving the component "DirectoryEdit1" and the property "text".
  if (dot <= 0) throw std::invalid_argument("stored property needs the form Component.Property");
  const QString component = storedProperty.left(dot);
  const QByteArray property = QtPropertyName(storedProperty.mid(dot + 1));
  QObject* object = FForm.findChild<QObject*>(component);
  // The child must already exist with this property, so a wrong name fails at registration and not
  // silently on saving.
  if (object == nullptr || !object->property(property.constData()).isValid()) {
    throw std::invalid_argument("no such stored property: " + storedProperty.toStdString());
  }
  // Both functions keep a plain pointer to the child, which must therefore live as long as values
  // are saved or restored.
  AddStoredProperty(
      storedProperty, [object, property] { return VariantText(object->property(property.constData())); },
      [object, property](const QString& text) {
        QVariant value;
        if (VariantFromText(text, object->property(property.constData()), value)) {
          object->setProperty(property.constData(), value);
        }
      });
}

void TFormStorage::AddStoredProperty(const QString& storedProperty, std::function<QString()> read,
                                     std::function<void(const QString&)> write) {
  FProperties.push_back({ValueName(storedProperty), std::move(read), std::move(write)});
}

void TFormStorage::RestoreFormPlacement() {
  QSettings settings(FIniFileName, QSettings::IniFormat);
  // The group is the form's object name, so that name must be set before and stay the same between
  // runs.
  settings.beginGroup(Section());
  bool ok = false;
  const int width = settings.value(QStringLiteral("FormWidth")).toInt(&ok);
  // The height is read only if the width was a number, so ok ends up true only when both are; the
  // position below follows the same pattern.
  const int height = ok ? settings.value(QStringLiteral("FormHeight")).toInt(&ok) : 0;
  if (ok && width > 0 && height > 0) FForm.resize(width, height);
  const int left = settings.value(QStringLiteral("FormLeft")).toInt(&ok);
  const int top = ok ? settings.value(QStringLiteral("FormTop")).toInt(&ok) : 0;
  if (ok) FForm.move(left, top);
  const QString state = settings.value(QStringLiteral("FormState")).toString();
  // Comes after resize and move, so that those set the normal size and not the maximised one.
  if (state == QStringLiteral("Maximized")) FForm.setWindowState(Qt::WindowMaximized);
  for (const TStoredProperty& stored : FProperties) {
    const QVariant value = settings.value(stored.ValueName);
    // A key absent from the file gives an invalid variant, and the property keeps its present
    // value.
    if (value.isValid()) stored.Write(value.toString());
  }
}

void TFormStorage::SaveFormPlacement() {
  QSettings settings(FIniFileName, QSettings::IniFormat);
  settings.beginGroup(Section());
  // While the window is maximised its geometry is the full screen; the normal geometry keeps the
  // size to return to. The plain geometry serves when no valid normal one exists.
  const QRect frame = FForm.normalGeometry().isValid() ? FForm.normalGeometry() : FForm.geometry();
  settings.setValue(QStringLiteral("FormLeft"), QString::number(frame.x()));
  settings.setValue(QStringLiteral("FormTop"), QString::number(frame.y()));
  settings.setValue(QStringLiteral("FormWidth"), QString::number(frame.width()));
  settings.setValue(QStringLiteral("FormHeight"), QString::number(frame.height()));
  // A minimised window comes back normal: nobody expects to start a program invisible.
  settings.setValue(QStringLiteral("FormState"),
                    FForm.isMaximized() ? QStringLiteral("Maximized") : QStringLiteral("Normal"));
  for (const TStoredProperty& stored : FProperties) settings.setValue(stored.ValueName, stored.Read());
  settings.endGroup();
  settings.sync();
}
