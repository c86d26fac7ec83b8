#include "TrafficLog.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

namespace kavro::sim::gui {

namespace {

QColor ColourOf(const QString& line) {
  if (line.contains(QLatin1String(" fault ")) || line.contains(QLatin1String(" refused ")))
    return QColor(0xc6, 0x28, 0x28);
  if (line.contains(QLatin1String(" event "))) return QColor(0x15, 0x65, 0xc0);
  if (line.startsWith(QLatin1String("serving ")) || line.startsWith(QLatin1String("closed ")))
    return QColor(0x2e, 0x7d, 0x32);
  return QColor(0x21, 0x21, 0x21);
}

}  // namespace

TrafficLog::TrafficLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setMaximumBlockCount(kMaxLines);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(font.pointSizeF() * 0.9);
  setFont(font);
}

void TrafficLog::AddLine(const QString& line, const QTime& at) {
  Append(at.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ") + line, ColourOf(line));
}

void TrafficLog::AddError(const QString& message, const QTime& at) {
  Append(at.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ! ") + message,
         QColor(0xc6, 0x28, 0x28));
}

void TrafficLog::Append(const QString& text, const QColor& colour) {
  // Follow the newest line only while the reader is already at the bottom.
  QScrollBar* bar = verticalScrollBar();
  const bool atBottom = bar->value() >= bar->maximum() - 2;
  QTextCharFormat format;
  format.setForeground(colour);
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (!document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(text, format);
  if (atBottom) bar->setValue(bar->maximum());
}

}  // namespace kavro::sim::gui
