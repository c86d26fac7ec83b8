// The console: one window over the terminal communication library.
#include <QApplication>

#include "app/ApplicationFont.h"
#include "app/ApplicationIdentity.h"
#include "app/InformationOptions.h"
#include "app/WindowOnScreen.h"
#include "app/frmMain.h"
#include "link/TerminalLibrary.h"

int main(int argc, char* argv[]) {
  if (const auto status = AnswerInformationOption(argc, argv)) return *status;
  QApplication application(argc, argv);
  SetApplicationIdentity();
  InstallApplicationFont();

  TfrmPrinc frmPrinc(Kavro2kLibrary());
  ShowOnScreen(frmPrinc);
  return application.exec();
}
