// A bevelled panel with a caption of its own, drawn inside its frame at the
// given alignment, and room for child controls.
#pragma once

#include <QFrame>
#include <QString>

class Panel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString caption READ caption WRITE setCaption)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

 public:
  explicit Panel(QWidget* parent = nullptr);

  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
};
