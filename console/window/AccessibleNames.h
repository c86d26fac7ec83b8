// Names and descriptions a screen reader reads for the window's controls,
// where a label beside the control cannot be its buddy alone: the message
// fields (named by their column's heading and their row's label), the port
// panel (by its caption bar), and the labels that go on where a control's
// own label ends (descriptions). Every text comes from a label the sighted
// operator reads; none is written twice. Buddies, set in frmMain.ui, name
// the rest.
#pragma once

class QWidget;

void NameControls(QWidget& window);
