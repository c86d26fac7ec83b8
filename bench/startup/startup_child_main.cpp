// bench_startup_child KIND: one start of KIND (StartupChild.h), for the
// Windows build: bench_startup --wine runs it under Wine.
#include <string>

#include "bench/startup/StartupChild.h"

int main(int argc, char* argv[]) {
  return RunStartupChild(argc > 1 ? argv[1] : "console", false);
}
