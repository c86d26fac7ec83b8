// The console: one window over the terminal communication library.
#include <QApplication>

#include "console/InformationOptions.h"
#include "console/link/TerminalLibrary.h"
#include "console/window/ApplicationFont.h"
#include "console/window/ApplicationIdentity.h"
#include "console/window/FontEngineArguments.h"
#include "console/window/WindowOnScreen.h"
#include "console/window/frmMain.h"

// The options are answered before any Qt object exists. The declaration order matters:
// QApplication goes on using the argument count and array, so arguments must outlive it, and the
// window must be destroyed before the application.
int main(int argc, char* argv[]) {
  if (const auto status = AnswerInformationOption(argc, argv)) return *status;
  FontEngineArguments arguments(argc, argv);
  QApplication application(arguments.count(), arguments.values());
  SetApplicationIdentity();
  InstallApplicationFont();

  TfrmPrinc frmPrinc(Kavro2kLibrary());
  ShowOnScreen(frmPrinc);
  return application.exec();
}
