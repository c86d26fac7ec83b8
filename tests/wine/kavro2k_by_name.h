/* The four calls of KAVRO2K.DLL as an old 32-bit Windows program makes them: the DLL
 * loaded with LoadLibrary, each call found by its plain name with GetProcAddress and
 * called as __stdcall, and after every call a check that the stack pointer is back where
 * it was (a __stdcall callee removes its own arguments; a mismatch corrupts the caller's
 * stack). A call that moves it prints "stack moved by N bytes in NAME" and ends the
 * program with status 3. Included by kavro2k_client.c in place of kavro2k.h for i686. */
#pragma once

#if !defined(_WIN32) || !defined(__i386__)
#error "kavro2k_by_name.h is for 32-bit Windows"
#endif

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* Pushes `count` arguments (the first last, as __stdcall wants), calls `function`, and
 * stores how far the callee left the stack pointer from where it was before the pushes:
 * 0 when it removed its arguments. The stack pointer is then put back, so the program can
 * report the fault. esi and edi are the callee's to keep, as every Windows call convention
 * says. */
int32_t KavroCheckedCall(FARPROC function, int32_t count, const int32_t* arguments, int32_t* moved);
__asm__(
    ".text\n"
    ".globl _KavroCheckedCall\n"
    "_KavroCheckedCall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %ecx\n" /* count */
    "  movl 16(%ebp), %esi\n" /* arguments */
    "  movl %esp, %edi\n"     /* the stack pointer before the pushes */
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %edi, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

static FARPROC kavroCalls[4];
static const char* const kKavroNames[4] = {"InicializaCom", "Envia_Dados", "Recebe_Dados",
                                           "FinalizaCom"};

/* Loads the DLL and finds the four names; 0 (after saying which failed) when one is missing. */
static int KavroLoadCalls(void) {
  HMODULE dll = LoadLibraryA("KAVRO2K.DLL");
  if (dll == NULL) {
    printf("error: LoadLibrary(KAVRO2K.DLL) failed: %lu\n", (unsigned long)GetLastError());
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    kavroCalls[i] = GetProcAddress(dll, kKavroNames[i]);
    if (kavroCalls[i] == NULL) {
      printf("error: KAVRO2K.DLL has no %s\n", kKavroNames[i]);
      return 0;
    }
  }
  return 1;
}

static int32_t KavroCall(int which, int32_t count, const int32_t* arguments) {
  int32_t moved = 0;
  const int32_t result = KavroCheckedCall(kavroCalls[which], count, arguments, &moved);
  if (moved != 0) {
    printf("stack moved by %d bytes in %s\n", (int)moved, kKavroNames[which]);
    exit(3);
  }
  return result;
}

static int32_t InicializaCom(int32_t port, int32_t speed) {
  const int32_t arguments[] = {port, speed};
  return KavroCall(0, 2, arguments);
}
static int32_t Envia_Dados(int32_t terminal, uint8_t* block, int32_t command, int32_t length,
                           int32_t reserved) {
  const int32_t arguments[] = {terminal, (int32_t)(intptr_t)block, command, length, reserved};
  return KavroCall(1, 5, arguments);
}
static int32_t Recebe_Dados(int32_t terminal, uint8_t* block, int32_t command, int32_t length,
                            int32_t reserved) {
  const int32_t arguments[] = {terminal, (int32_t)(intptr_t)block, command, length, reserved};
  return KavroCall(2, 5, arguments);
}
static int32_t FinalizaCom(void) {
  return KavroCall(3, 0, NULL);
}
