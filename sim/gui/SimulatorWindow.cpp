#include "SimulatorWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "SimulatorDriver.h"
#include "TerminalPanel.h"
#include "TrafficLog.h"

namespace kavro::sim::gui {

namespace {

// Times left and the date on the display are redrawn this often.
constexpr int kClockMs = 100;

// A terminal's panel, scrolled up and down on a low screen (a high scale
// factor) rather than keeping the window taller than the screen. It asks
// for the panel's whole size, and its narrowest leaves room for the scroll
// bar beside the panel, so that it never scrolls sideways.
class PanelScroll : public QScrollArea {
 public:
  explicit PanelScroll(QWidget* panel) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(panel);
    FollowPanel();
  }
  // Called again when the panel's layout changes.
  void FollowPanel() {
    widget()->layout()->activate();
    setMinimumWidth(widget()->minimumSizeHint().width() +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
};

}  // namespace

SimulatorWindow::SimulatorWindow(SimulatorDriver& driver, QWidget* parent)
    : QMainWindow(parent), driver_(driver) {
  tabs_ = new QTabWidget;
  tabs_->setDocumentMode(true);
  tabs_->setAccessibleName(QStringLiteral("Terminals"));
  // The map is ordered by address, so terminal 1 comes first.
  for (const auto& [address, terminal] : driver_.simulator().terminals()) {
    auto* panel = new TerminalPanel(
        *terminal, [this](const InputCommand& command) { driver_.Execute(command); });
    panels_[address] = panel;
    auto* scroll = new PanelScroll(panel);
    scroll->setAccessibleName(QStringLiteral("Terminal %1").arg(address));
    tabs_->addTab(scroll, QStringLiteral("Terminal %1").arg(address));
  }

  traffic_ = new TrafficLog;
  traffic_->setObjectName(QStringLiteral("traffic"));
  for (const QString& line : driver_.backlog()) traffic_->AddLine(line);
  command_ = new QLineEdit;
  command_->setObjectName(QStringLiteral("command"));
  command_->setPlaceholderText(
      QStringLiteral("input line, e.g.  card 1 reader1 12345678  or  state"));
  command_->setClearButtonEnabled(true);
  command_->setAccessibleName(QStringLiteral("Input line"));
  connect(command_, &QLineEdit::returnPressed, this, [this] {
    const QString line = command_->text();
    if (line.trimmed().isEmpty()) return;
    command_->clear();
    driver_.RunLine(line);
  });

  auto* bottom = new QWidget;
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(6, 0, 6, 6);
  bottomLayout->setSpacing(4);
  auto* trafficLabel = new QLabel(QStringLiteral("Line traffic"));
  trafficLabel->setBuddy(traffic_);
  bottomLayout->addWidget(trafficLabel);
  bottomLayout->addWidget(traffic_, 1);
  bottomLayout->addWidget(command_);

  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->addWidget(tabs_);
  splitter_->addWidget(bottom);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setChildrenCollapsible(false);
  setCentralWidget(splitter_);

  connect(&driver_, &SimulatorDriver::lineOut, traffic_,
          [this](const QString& line) { traffic_->AddLine(line); });
  connect(&driver_, &SimulatorDriver::errorOut, traffic_,
          [this](const QString& message) { traffic_->AddError(message); });
  connect(&driver_, &SimulatorDriver::terminalChanged, this, [this](int terminal) {
    if (TerminalPanel* p = panel(terminal)) p->Refresh();
  });
  connect(&driver_, &SimulatorDriver::lineChanged, this, &SimulatorWindow::UpdateTitle);
  connect(&driver_, &SimulatorDriver::quitRequested, this, &QWidget::close);

  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, &SimulatorWindow::RefreshAll);
  clock_->start(kClockMs);

  UpdateTitle();
  resize(kPreferredSize);
}

void SimulatorWindow::SetNarrow(bool narrow) {
  if (narrow == narrow_) return;
  narrow_ = narrow;
  for (int i = 0; i < tabs_->count(); ++i) {
    auto* scroll = static_cast<PanelScroll*>(tabs_->widget(i));
    static_cast<TerminalPanel*>(scroll->widget())->SetNarrow(narrow);
    scroll->FollowPanel();
  }
  // The window's narrowest size is read right after this; the splitter's size hints reach
  // the window's layout at once, not once the layout requests posted on the way are served.
  splitter_->updateGeometry();
  layout()->activate();
  // Once shown, the splitter keeps the height the panels had; they get their new one and the
  // traffic log the rest.
  if (splitter_->isVisible()) {
    const int panels = tabs_->sizeHint().height();
    splitter_->setSizes({panels, splitter_->height() - splitter_->handleWidth() - panels});
  }
}

TerminalPanel* SimulatorWindow::panel(int terminal) const {
  const auto found = panels_.find(terminal);
  return found == panels_.end() ? nullptr : found->second;
}

void SimulatorWindow::UpdateTitle() {
  Simulator& simulator = driver_.simulator();
  const QString where = simulator.lineFd() >= 0 ? QString::fromStdString(simulator.device())
                                                : QStringLiteral("closed");
  setWindowTitle(QStringLiteral("kavro-sim — COM%1 (%2)").arg(driver_.port()).arg(where));
}

void SimulatorWindow::RefreshAll() {
  const auto now = Clock::now();
  const QDateTime wall = QDateTime::currentDateTime();
  for (const auto& [address, panel] : panels_) panel->Refresh(now, wall);
}

}  // namespace kavro::sim::gui
