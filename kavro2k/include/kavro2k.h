/* kavro2k: the communication library of Kavro access-control terminals.
 *
 * (Owner of this file writes the full manual here: every call's arguments,
 * results and how long it may block.)
 */
#ifndef KAVRO2K_H
#define KAVRO2K_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KAVRO2K_BUILDING)
#define KAVRO2K_API __declspec(dllexport)
#else
#define KAVRO2K_API __declspec(dllimport)
#endif
#define KAVRO2K_CALL __stdcall
#else
#define KAVRO2K_API __attribute__((visibility("default")))
#define KAVRO2K_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

KAVRO2K_API int32_t KAVRO2K_CALL InicializaCom(int32_t port, int32_t speed);
KAVRO2K_API int32_t KAVRO2K_CALL Envia_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                             int32_t length, int32_t reserved);
KAVRO2K_API int32_t KAVRO2K_CALL Recebe_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                              int32_t length, int32_t reserved);
KAVRO2K_API int32_t KAVRO2K_CALL FinalizaCom(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO2K_H */
