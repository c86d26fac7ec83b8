// Start-up figures of the console beside a bare Qt window of the same size.
// Each run is a fresh process, timed from its spawn to its first paint; its
// peak resident memory comes from the kernel's accounting of the child.
//
//   bench_startup [runs]        prints the table
//   bench_startup --child KIND  one start of KIND (console or bare)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationFont.h"
#include "app/frmMain.h"

extern char** environ;

namespace {

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      std::fputs("painted\n", stdout);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

int RunChild(const std::string& kind) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ejemplo de Aplicación Online"));
  FirstPaint filter;
  std::unique_ptr<QWidget> window;
  if (kind == "console") {
    InstallApplicationFont();
    window = std::make_unique<TfrmPrinc>(Kavro2kLibrary());
  } else {
    window = std::make_unique<QWidget>();
    window->setFixedSize(572, 481);
  }
  window->installEventFilter(&filter);
  window->show();
  return application.exec();
}

struct Sample {
  double milliseconds;
  long peakKib;
};

Sample RunOnce(const char* self, const char* kind) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char childFlag[] = "--child";
  std::string kindText = kind;
  char* argv[] = {const_cast<char*>(self), childFlag, kindText.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  std::string seen;
  char buffer[64];
  ssize_t n = 0;
  while (seen.find("painted") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  const auto painted = std::chrono::steady_clock::now();
  close(out[0]);

  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (seen.find("painted") == std::string::npos) {
    std::fprintf(stderr, "bench_startup: %s never painted\n", kind);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(painted - start).count(), usage.ru_maxrss};
}

Sample Median(std::vector<Sample> samples) {
  auto middle = samples.begin() + static_cast<long>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end(), [](const Sample& a, const Sample& b) {
    return a.milliseconds < b.milliseconds;
  });
  long peak = 0;
  for (const Sample& s : samples) peak = std::max(peak, s.peakKib);
  return {middle->milliseconds, peak};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2]);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The console reads and, on the first start, writes its settings file in
  // the working directory: give it a folder of its own.
  const auto folder =
      std::filesystem::temp_directory_path() / ("kavro-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  RunOnce(self.c_str(), "console");  // creates sistema.ini, warms the caches

  std::vector<Sample> bare, console;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(RunOnce(self.c_str(), "bare"));
    console.push_back(RunOnce(self.c_str(), "console"));
  }
  std::filesystem::remove_all(folder);

  const Sample b = Median(bare), c = Median(console);
  std::printf("%-36s %12s %12s %8s\n", "figure (median of runs)", "console", "bare Qt", "ratio");
  std::printf("%-36s %12.1f %12.1f %8.2f\n", "start to first paint (ms)", c.milliseconds,
              b.milliseconds, c.milliseconds / b.milliseconds);
  std::printf("%-36s %12ld %12ld %8.2f\n", "peak resident memory (KiB)", c.peakKib, b.peakKib,
              static_cast<double>(c.peakKib) / static_cast<double>(b.peakKib));
  return 0;
}
