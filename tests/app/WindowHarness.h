// One console window over a scripted library, in a fresh working directory
// of its own, with every modal box recorded instead of shown.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "console/window/MessageBoxes.h"
#include "console/window/frmMain.h"
#include "tests/support/ByteMismatch.h"
#include "tests/support/ScriptedLibrary.h"

// Fails the case, printing both blocks in hex with the differing bytes
// marked, when `actual` and `expected` differ.
#define QVERIFY_SAME_BYTES(actual, expected)                              \
  do {                                                                    \
    const std::string byteMismatch_ = ByteMismatch((actual), (expected)); \
    QVERIFY2(byteMismatch_.empty(), byteMismatch_.c_str());               \
  } while (false)

// The application title and font, as the program sets them.
void PrepareApplication();

class WindowHarness {
 public:
  WindowHarness();
  ~WindowHarness();

  // Creates the window (FormCreate runs inside) and shows it.
  TfrmPrinc& Open();
  TfrmPrinc& window() { return *window_; }
  QString directory() const { return directory_.path(); }
  QString settingsFile() const { return directory_.filePath(QStringLiteral("sistema.ini")); }

  template <typename T>
  T* Find(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  ScriptedLibrary library;
  std::vector<MessageBoxRequest> boxes;
  // Runs while a box is "shown".
  std::function<void(const MessageBoxRequest&)> onBox;

 private:
  QTemporaryDir directory_;
  QString previousDirectory_;
  MessageBoxHook previousHook_;
  std::unique_ptr<TfrmPrinc> window_;
};

// The status line's text and colour.
QString StatusText(WindowHarness& harness);
QColor StatusColour(WindowHarness& harness);
inline const QColor kRed(255, 0, 0);
inline const QColor kBlack(0, 0, 0);

// The fixture of a window test class: each case gets a fresh harness with its window open.
class OpenWindowTest : public QObject {
  Q_OBJECT

 protected slots:  // a case may start over by calling cleanup() and init()
  void initTestCase();
  void init();
  void cleanup();

 protected:
  std::unique_ptr<WindowHarness> harness_;
};
