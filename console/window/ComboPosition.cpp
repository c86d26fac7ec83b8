/*
 * Looks the combo's text up among its items, case included.
 */
#include "console/window/ComboPosition.h"

#include <QComboBox>

int SelectedPosition(const QComboBox& combo) {
  return combo.findText(combo.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}
