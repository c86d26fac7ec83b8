#include "tests/app/WindowHarness.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include "console/link/Global.h"
#include "console/window/ApplicationFont.h"
#include "console/window/ApplicationIdentity.h"

void PrepareApplication() {
  SetApplicationIdentity();
  InstallApplicationFont();
}

WindowHarness::WindowHarness() : previousDirectory_(QDir::currentPath()) {
  QDir::setCurrent(directory_.path());
  Global::Porta_Serial = 3;
  Global::Velocidade = 9600;
  Global::Serial_Iniciada = false;
  Global::Buffer_Envio.fill(0);
  Global::Buffer_Recebe.fill(0);
  previousHook_ = SetMessageBoxHook([this](const MessageBoxRequest& box) {
    boxes.push_back(box);
    if (onBox) onBox(box);
  });
}

WindowHarness::~WindowHarness() {
  window_.reset();
  SetMessageBoxHook(previousHook_);
  QDir::setCurrent(previousDirectory_);
}

TfrmPrinc& WindowHarness::Open() {
  window_ = std::make_unique<TfrmPrinc>(library);
  window_->show();
  return *window_;
}

QString StatusText(WindowHarness& harness) {
  return harness.Find<QLabel>("lblStatus")->text();
}

QColor StatusColour(WindowHarness& harness) {
  return harness.Find<QLabel>("lblStatus")->palette().color(QPalette::WindowText);
}

void OpenWindowTest::initTestCase() {
  PrepareApplication();
}

void OpenWindowTest::init() {
  harness_ = std::make_unique<WindowHarness>();
  harness_->Open();
}

void OpenWindowTest::cleanup() {
  harness_.reset();
}
