/* A caller that loads the library, opens one port, and unloads the library as soon as the
 * open returns; then it waits, so that anything the library left running would run into
 * code and memory that are gone. Prints the open's result and how long it took (ms).
 * Usage: unload_after_open LIBRARY COM-NUMBER WAIT-MS */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  typedef int32_t (*Open)(int32_t, int32_t);
  Open open = (Open)dlsym(library, "InicializaCom");
  if (!open) return 2;
  const double start = NowMs();
  const int32_t result = open(atoi(argv[2]), 9600);
  const double took = NowMs() - start;
  if (dlclose(library) != 0) return 2;
  const long wait = atol(argv[3]);
  const struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
  nanosleep(&pause, NULL);
  printf("%d %.0f\n", (int)result, took);
  return 0;
}
