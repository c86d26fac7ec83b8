// The standard error report: an error raised inside a handler ends that
// handler and is shown in a modal box titled with the application's title,
// with the error icon; the window carries on.
#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The message as the report shows it: a full stop added when it has none.
QString ErrorReportText(const QString& message);

void ShowErrorReport(QWidget* parent, const std::exception& error);
void ShowErrorReport(QWidget* parent, const QString& message);

// Runs one handler; an error it raises is reported and goes no further.
template <typename Handler>
void RunHandler(QWidget* parent, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowErrorReport(parent, error);
  } catch (...) {
    ShowErrorReport(parent, QStringLiteral("Unknown error"));
  }
}
