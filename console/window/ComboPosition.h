// The selected position of an editable combo box: the index of the item its
// text equals, or -1 when the operator typed something that is no item.
#pragma once

class QComboBox;

int SelectedPosition(const QComboBox& combo);
