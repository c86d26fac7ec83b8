// The console: one window over the terminal communication library.
#include <QApplication>

#include "app/ApplicationFont.h"
#include "app/InformationOptions.h"
#include "app/frmMain.h"
#include "link/TerminalLibrary.h"

int main(int argc, char* argv[]) {
  if (const auto status = AnswerInformationOption(argc, argv)) return *status;
  QApplication application(argc, argv);
  // The title of the task bar button and of the error reports. Not the
  // display name, which some platforms append to every window caption.
  QApplication::setApplicationName(QStringLiteral("Ejemplo de Aplicación Online"));
  InstallApplicationFont();

  TfrmPrinc frmPrinc(Kavro2kLibrary());
  frmPrinc.show();
  return application.exec();
}
