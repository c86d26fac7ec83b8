// The console: one window over the terminal communication library.
#include <QApplication>

#include "app/ApplicationFont.h"
#include "app/ApplicationIdentity.h"
#include "app/frmMain.h"
#include "link/TerminalLibrary.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetApplicationIdentity();
  InstallApplicationFont();

  TfrmPrinc frmPrinc(Kavro2kLibrary());
  frmPrinc.show();
  return application.exec();
}
