/* A C caller of kavro2k built from the public header alone, for Windows
 * (mingw-w64, run under Wine or on Windows) and natively. It carries out one
 * library call per line of standard input and prints its result on one line,
 * so that a test or a benchmark on the other side of a pipe drives the
 * library as a program of the user's would.
 *
 *   open PORT SPEED                 -> InicializaCom's result
 *   send TERMINAL COMMAND BYTE...   -> Envia_Dados's result (length: the bytes given)
 *   poll TERMINAL COMMAND LENGTH    -> Recebe_Dados's result, then the LENGTH bytes of the block
 *   close                           -> FinalizaCom's result
 *   time ROUNDS send|poll ...       -> the call ROUNDS times: "median MIN MAX us results R..."
 *   quit
 *
 * It starts by printing "kavro2k client ready"; a line it cannot take gets "error: ...".
 * Built with KAVRO2K_BY_NAME (32-bit Windows), it loads the DLL and finds the calls by name
 * instead of linking against the import library (kavro2k_by_name.h). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(KAVRO2K_BY_NAME)
#include "kavro2k_by_name.h"
#else
#include "kavro2k.h"
#endif

#if defined(_WIN32)
#include <windows.h>
static double NowUs(void) {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart * 1e6 / (double)frequency.QuadPart;
}
#else
#include <time.h>
static double NowUs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}
#endif

enum { kBlockSize = 100, kMaxRounds = 1000, kMaxLine = 1024 };

/* The numbers of a line after its verb; returns how many were read, -1 for a bad one. */
static int Numbers(char* text, long* values, int capacity) {
  int count = 0;
  for (char* word = strtok(text, " \t\r\n"); word != NULL; word = strtok(NULL, " \t\r\n")) {
    char* end = NULL;
    const long value = strtol(word, &end, 10);
    if (*end != '\0' || count == capacity) return -1;
    values[count++] = value;
  }
  return count;
}

/* One send or poll; `block` receives what the call writes. Returns 0 for a bad line. */
static int Call(const char* verb, char* arguments, unsigned char* block, int32_t* result,
                int32_t* length) {
  long values[3 + kBlockSize];
  const int count = Numbers(arguments, values, 3 + kBlockSize);
  memset(block, 0, kBlockSize);
  if (strcmp(verb, "send") == 0 && count >= 2) {
    for (int i = 2; i < count; ++i) block[i - 2] = (unsigned char)values[i];
    *length = count - 2;
    *result = Envia_Dados((int32_t)values[0], block, (int32_t)values[1], *length, 0);
    return 1;
  }
  if (strcmp(verb, "poll") == 0 && count == 3 && values[2] >= 0 && values[2] <= kBlockSize) {
    *length = (int32_t)values[2];
    *result = Recebe_Dados((int32_t)values[0], block, (int32_t)values[1], *length, 0);
    return 1;
  }
  return 0;
}

static int CompareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* time ROUNDS send|poll ...: each call's duration, and each result in turn. */
static void Time(char* arguments) {
  static double took[kMaxRounds];
  static int32_t results[kMaxRounds];
  unsigned char block[kBlockSize];
  char* rest = NULL;
  const long rounds = strtol(arguments, &rest, 10);
  char* verb = strtok(rest, " \t\r\n");
  char* callArguments = verb != NULL ? strtok(NULL, "") : NULL;
  if (rounds < 1 || rounds > kMaxRounds || callArguments == NULL) {
    printf("error: time needs ROUNDS (1..%d) and a send or poll\n", kMaxRounds);
    return;
  }
  for (long i = 0; i < rounds; ++i) {
    char copy[kMaxLine];
    snprintf(copy, sizeof copy, "%s", callArguments);
    int32_t length = 0;
    const double start = NowUs();
    if (!Call(verb, copy, block, &results[i], &length)) {
      printf("error: bad call to time\n");
      return;
    }
    took[i] = NowUs() - start;
  }
  qsort(took, (size_t)rounds, sizeof took[0], CompareDoubles);
  printf("median %.0f %.0f %.0f us results", took[rounds / 2], took[0], took[rounds - 1]);
  for (long i = 0; i < rounds; ++i) printf(" %d", (int)results[i]);
  printf("\n");
}

int main(void) {
  setvbuf(stdout, NULL, _IONBF, 0);
#if defined(KAVRO2K_BY_NAME)
  if (!KavroLoadCalls()) return 1;
#endif
  printf("kavro2k client ready\n");
  char line[kMaxLine];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char* verb = strtok(line, " \t\r\n");
    char* arguments = verb != NULL ? strtok(NULL, "") : NULL;
    char none[] = "";
    if (arguments == NULL) arguments = none;
    long values[2];
    unsigned char block[kBlockSize];
    int32_t result = 0, length = 0;
    if (verb == NULL) {
      continue;
    } else if (strcmp(verb, "quit") == 0) {
      break;
    } else if (strcmp(verb, "open") == 0 && Numbers(arguments, values, 2) == 2) {
      printf("%d\n", (int)InicializaCom((int32_t)values[0], (int32_t)values[1]));
    } else if (strcmp(verb, "close") == 0) {
      printf("%d\n", (int)FinalizaCom());
    } else if (strcmp(verb, "time") == 0) {
      Time(arguments);
    } else if (Call(verb, arguments, block, &result, &length)) {
      printf("%d", (int)result);
      if (strcmp(verb, "poll") == 0) {
        for (int32_t i = 0; i < length; ++i) printf(" %d", block[i]);
      }
      printf("\n");
    } else {
      printf("error: cannot take \"%s\"\n", verb);
    }
  }
  return 0;
}
