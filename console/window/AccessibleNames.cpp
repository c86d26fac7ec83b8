#include "console/window/AccessibleNames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <initializer_list>

namespace {

struct FromLabels {
  const char* control;
  std::initializer_list<const char*> labels;
};

// Names made of more than one label, read in this order.
const FromLabels kNames[] = {
    {"txtMsgPadrao1", {"lnlMensPadrao", "Label2"}},
    {"txtMsgPadrao2", {"lnlMensPadrao", "Label3"}},
    {"txtPadraoTempo", {"lnlMensPadrao", "Label4"}},
    {"txtMsgTemp1", {"Label1", "Label5"}},
    {"txtMsgTemp2", {"Label1", "Label6"}},
    {"txtTempTempo", {"Label1", "Label7"}},
    {"Panel1", {"Label10"}},
};

// Labels that finish what a control's name says: its range or its choices.
const FromLabels kDescriptions[] = {
    {"txt100byte6", {"Label16"}},
    {"txt100byte14", {"lblTab0Byte14aux"}},
    {"txtMsgPadrao1", {"lblMaximo1"}},
    {"txtMsgPadrao2", {"lblMaximo2"}},
    {"txtPadraoTempo", {"Label8"}},
    {"txtMsgTemp1", {"lblMaximo3"}},
    {"txtMsgTemp2", {"lblMaximo4"}},
    {"txtTempTempo", {"Label9"}},
    {"txt107byte2",
     {"lblEntrada0", "lblEntrada1", "lblEntrada2", "lblEntrada3", "lblEntrada4", "lblEntrada5",
      "lblEntrada6", "lblEntrada7", "lblEntrada8"}},
};

// The labels' texts as one phrase; runs of spaces only place words on the form.
QString Joined(const QWidget& window, std::initializer_list<const char*> labels) {
  QStringList texts;
  for (const char* name : labels) {
    if (const auto* label = window.findChild<QLabel*>(QLatin1String(name))) {
      texts << label->text().simplified();
    }
  }
  return texts.join(QLatin1String(", "));
}

QString BuddyText(const QWidget& window, const QWidget* control) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->buddy() == control) return label->text().simplified();
  }
  return {};
}

}  // namespace

void NameControls(QWidget& window) {
  for (const FromLabels& entry : kNames) {
    if (auto* control = window.findChild<QWidget*>(QLatin1String(entry.control))) {
      control->setAccessibleName(Joined(window, entry.labels));
    }
  }
  for (const FromLabels& entry : kDescriptions) {
    if (auto* control = window.findChild<QWidget*>(QLatin1String(entry.control))) {
      control->setAccessibleDescription(Joined(window, entry.labels));
    }
  }
  // A combo box's text part and its list are reached on their own: they carry its name.
  for (QComboBox* combo : window.findChildren<QComboBox*>()) {
    const QString name = BuddyText(window, combo);
    if (combo->lineEdit()) combo->lineEdit()->setAccessibleName(name);
    combo->view()->setAccessibleName(name);
  }
}
