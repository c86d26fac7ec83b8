// The window's default font: "MS Sans Serif" 8 pt, from Wine's clone of it
// where the machine has it; otherwise the toolkit's sans serif at 8 pt.
#pragma once

void InstallApplicationFont();
