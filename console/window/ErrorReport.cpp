#include "console/window/ErrorReport.h"

#include <QString>

#include "console/window/ApplicationIdentity.h"
#include "console/window/IntegerConversion.h"
#include "console/window/MessageBoxes.h"

// An empty message becomes a lone full stop.
QString ErrorReportText(const QString& message) {
  return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

void ShowErrorReport(QWidget* parent, const QString& message) {
  ShowMessageBox(parent, QMessageBox::Critical, ApplicationTitle(), ErrorReportText(message));
}

void ShowErrorReport(QWidget* parent, const std::exception& error) {
  // A conversion error's own QString is used because its what() holds UTF-8, which fromLocal8Bit()
  // would garble wherever the local encoding is another one. The cast needs the error by
  // reference, not a sliced copy.
  if (const auto* conversion = dynamic_cast<const EConvertError*>(&error)) {
    ShowErrorReport(parent, conversion->message());
    return;
  }
  // Other errors carry the system's own text (a file name, for one).
  ShowErrorReport(parent, QString::fromLocal8Bit(error.what()));
}
