// A bevelled panel with a caption of its own, drawn inside its frame at the
// given alignment, and room for child controls. A panel with a single border
// has a 2-pixel sunken edge around its client area and its raised bevel
// inside that; its controls are placed from the client area's corner
// (clientOrigin()), as the form gives their positions.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

class Panel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString caption READ caption WRITE setCaption)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(bool singleBorder READ singleBorder WRITE setSingleBorder)

 public:
  explicit Panel(QWidget* parent = nullptr);

  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  bool singleBorder() const { return singleBorder_; }
  void setSingleBorder(bool single);
  // Where the client area starts, in the panel's coordinates.
  QPoint clientOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  bool singleBorder_ = false;
};
