#include "bench/startup/StartupChild.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "console/window/ApplicationFont.h"
#include "console/window/ApplicationIdentity.h"
#include "console/window/FontEngineArguments.h"
#include "console/window/frmMain.h"

namespace {

void CopyToStderr(const char* path) {
  if (FILE* file = std::fopen(path, "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) std::fwrite(buffer, 1, n, stderr);
    std::fclose(file);
  }
}

// The window's first paint event starts a paint pass that draws its controls
// too; the start is over when that pass is, at the next turn of the loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(bool smaps) : smaps_(smaps) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, [this] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        if (smaps_) CopyToStderr("/proc/self/smaps");
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  bool smaps_;
  bool seen_ = false;
};

}  // namespace

int RunStartupChild(const std::string& kind, bool smaps) {
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  // Every kind on the platform as the console starts it (on Windows, the
  // FreeType font engine): the bare window is the same Qt.
  FontEngineArguments arguments(1, argv);
  QApplication application(arguments.count(), arguments.values());
  FirstPaint filter(smaps);
  std::unique_ptr<QWidget> window;
  if (kind == "console") {
    // As the console's main() starts it.
    SetApplicationIdentity();
    InstallApplicationFont();
    window = std::make_unique<TfrmPrinc>(Kavro2kLibrary());
  } else {
    window = std::make_unique<QWidget>();
    window->setFixedSize(572, 481);
    if (kind == "bare") {
      // Every real window draws some text: the bare one draws a line, so
      // that both pay for the fonts and the text layout.
      auto* label = new QLabel(QStringLiteral("Ejemplo de Aplicación Online"), window.get());
      label->move(8, 8);
    }
  }
  window->installEventFilter(&filter);
  window->show();
  return application.exec();
}
