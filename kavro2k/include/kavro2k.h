/* kavro2k: the communication library of Kavro access-control terminals.
 *
 * The library drives one serial line at a time and talks to the terminals on
 * it (addresses 1..255) with the framed, checksummed protocol described in
 * kavro2k/PROTOCOL.md, or with standard OSDP readers (addresses 1..126) when
 * the port's lasting mapping (kavro2k-ports map N DEVICE --osdp) says so or
 * KAVRO2K_PROTOCOL=osdp is set as the port opens, the environment first
 * (PROTOCOL.md, section "OSDP"; the time limits below are the Kavro protocol's). Four calls, C
 * linkage, 32-bit arguments and results, __stdcall on 32-bit Windows. Calls are synchronous: each
 * one blocks until its answer is known, for at most the time given below. Calls from several
 * threads are taken one at a time.
 *
 * Result codes: enum k2k_result below lists every code with its meaning. The
 * commands a terminal knows, their data lengths and the event record's layout
 * are the enums after it.
 *
 * The first valid answer before the deadline is the call's answer. Whatever
 * else comes in meanwhile (a late reply to an earlier call, a reply for
 * another address, a damaged frame) is passed over, and the call keeps
 * waiting; it only turns a call that gets no answer into 33 rather than 21.
 *
 * A call that fails with 21 or 33 may be repeated at once with the same
 * arguments: within one second the repeat goes out as the same request, so a
 * terminal that did carry out the first one answers again without doing it
 * twice, and an event whose reply was lost is delivered again.
 *
 * A device that goes away makes the call return 33 at once; the library closes
 * it and, on each later call, tries once to open the same port again (33 while
 * it is still away). Once it is back, calls work again without InicializaCom.
 *
 * A terminal may start its reply up to the reply window (150 ms) after the
 * request's last byte, at every speed; USB adapters may add 16 ms each way.
 * The wait for a reply ends 16 ms + the window + the longest reply's wire
 * time + 16 ms after the request is on the line: after it has been drained,
 * and never sooner than its own wire time after its write began (a
 * pseudo-terminal drains at once, long before a real line would have carried
 * the request). Before each request the line is left quiet for one character
 * time, so that a terminal's driver has let go of it.
 *
 * Line settings, read from the environment at each InicializaCom (a value
 * that is not one of these makes InicializaCom fail):
 *   KAVRO2K_REPLY_WINDOW_MS  the reply window, 1..10000 ms (default 150), for
 *                            slower terminals or adapters.
 *   KAVRO2K_QUIET_MS         the least quiet time before a request, 0..1000 ms
 *                            (default 0: one character time).
 *   KAVRO2K_DIRECTION        who switches an RS-485 line's direction: "adapter"
 *                            (default; the adapter does it by itself) or "rts"
 *                            (RTS high while sending: the kernel's RS-485 mode
 *                            where the driver has it, else RTS raised around
 *                            each write; RTS_CONTROL_TOGGLE on Windows). A port
 *                            without RTS does not open with "rts".
 *
 * How long a call may block, in milliseconds, with the default settings (RESET
 * exchange when the address is not in step, plus the request's exchange; each
 * exchange = one character time of quiet + the request's wire time + 50 ms for
 * the driver + the reply wait above; 10 bits a byte). "Poll, in step": the
 * bound when no RESET is needed, one exchange. A terminal that answers at once
 * has every reply in well before these bounds. A silent terminal costs one
 * exchange per call (its unanswered RESET), within "poll, in step". "RESET"
 * is one RESET exchange alone: FinalizaCom, and InicializaCom on an open port,
 * block for one of them per terminal with an unconfirmed event (see
 * FinalizaCom), and not at all when there is none.
 *
 *   speed  | poll, in step | poll | command, 0 bytes | 50 bytes | 100 bytes | RESET
 *   -------+---------------+------+------------------+----------+-----------+------
 *      300 |          1465 | 2297 |             1564 |     3231 |      4897 |   832
 *      600 |           849 | 1381 |             1014 |     1847 |      2681 |   532
 *     1200 |           540 |  922 |              739 |     1156 |      1572 |   382
 *     2400 |           386 |  693 |              602 |      810 |      1018 |   307
 *     4800 |           309 |  579 |              533 |      637 |       741 |   270
 *     9600 |           271 |  521 |              498 |      550 |       603 |   251
 *    14400 |           258 |  502 |              487 |      522 |       556 |   245
 *    19200 |           251 |  493 |              481 |      507 |       533 |   241
 *    38400 |           242 |  478 |              473 |      486 |       499 |   237
 *    57600 |           238 |  474 |              470 |      478 |       487 |   235
 *   115200 |           235 |  469 |              467 |      471 |       476 |   234
 *
 * On a network port (a COM number mapped to a serial device server, see InicializaCom) each
 * reply wait is longer by the mapping's network-ms (0..5000, default 40), so an exchange
 * above takes up to that much longer (a call up to twice that). Opening a network port takes
 * at most 1500 ms, or fails: the host's name looked up, the connection, TLS, and RFC 2217's
 * line settings confirmed by the server; a host that does not answer costs that much. This
 * holds for InicializaCom and for the one reconnection a call tries after the connection
 * was lost, so such a call blocks up to 1500 ms longer than above. A connection that is
 * closed, reset or turned away ("Port already in use") makes a call return 33 at once; one
 * that goes silent (a half-open link) gives 21 until keepalive and unacknowledged data find
 * it dead, within about 5 seconds on Linux, then 33. These bounds hold whatever the server
 * sends: bytes that keep coming (noise, Telnet commands, notifications) never hold a call
 * past them, and a server that sends more than the library holds for it (PROTOCOL.md,
 * "Network ports") has its connection dropped: that call returns 33, the next connects
 * again. FinalizaCom closes a network port without waiting for the network, and never
 * connects again to a server whose connection was lost (see FinalizaCom).
 *
 * Whatever happens inside (out of memory included), no exception leaves a call: each
 * returns only the codes listed for it below.
 *
 * Port names: see InicializaCom.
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

/* What Envia_Dados and Recebe_Dados return. The values are fixed: callers
 * compare against the numbers too. */
enum k2k_result {
  /* The serial port is not initialised: no InicializaCom yet, or FinalizaCom
   * since, or the last InicializaCom failed. */
  K2K_NOT_INITIALISED = 1,
  /* Bad argument: null block, data or record length outside 0..100, command
   * outside 0..255, or a terminal whose low byte is 0. Nothing is read,
   * written or sent. */
  K2K_BAD_ARGUMENT = 2,
  /* No response: no reply at all came back from the terminal in time
   * (terminal off, wrong address, wrong speed, cable out). The host's own
   * request echoed back by the line is not a reply. */
  K2K_NO_RESPONSE = 21,
  /* Accepted: the terminal acknowledged the command (Envia_Dados). */
  K2K_ACCEPTED = 31,
  /* Refused: the terminal answered NAK (unknown command, or a data length
   * that is not the command's). */
  K2K_REFUSED = 32,
  /* Communication failure: a reply came back but no valid answer by the
   * deadline (a bad checksum, a frame cut short, a reply from another
   * address, with the other sequence bit or of a kind that does not answer
   * this request), the line did not take the request in time, or the device
   * has gone (adapter pulled, simulator ended). */
  K2K_COMMUNICATION_FAILURE = 33,
  /* An event record was written into the block (Recebe_Dados). */
  K2K_EVENT = 40,
  /* No event pending (Recebe_Dados). */
  K2K_NO_EVENT = 41
};

/* What InicializaCom returns. */
enum k2k_open_result {
  K2K_OPEN_FAILED = 0, /* no such port, busy, unsupported speed or port number */
  K2K_OPENED = 1       /* the port is open */
};

/* The commands a Kavro terminal knows (Envia_Dados's `command`) and, below,
 * the data length each carries (Envia_Dados's `length`). A terminal refuses
 * (K2K_REFUSED) any other code, and a length that is not the command's. */
enum k2k_command {
  K2K_CMD_RELAY1_TIMED = 1,     /* relay 1 on for its configured time */
  K2K_CMD_RELAY2_TIMED = 2,     /* relay 2 on for its configured time */
  K2K_CMD_RELAY1_ON = 4,        /* relay 1 on until turned off */
  K2K_CMD_RELAY2_ON = 5,        /* relay 2 on until turned off */
  K2K_CMD_RELAY1_OFF = 6,       /* relay 1 off */
  K2K_CMD_RELAY2_OFF = 7,       /* relay 2 off */
  K2K_CMD_SHORT_BEEP = 8,       /* a short beep */
  K2K_CMD_LONG_BEEP = 9,        /* a long beep */
  K2K_CMD_RELEASE_EXIT = 12,    /* the turnstile lets one person out */
  K2K_CMD_RELEASE_ENTRY = 13,   /* the turnstile lets one person in */
  K2K_CMD_GENERAL_CONFIG = 100, /* mode, relay time, reader type, bar-code digits */
  K2K_CMD_MESSAGE = 104,        /* two display lines and how long they stay */
  K2K_CMD_INPUT_CONFIG = 107,   /* keypad digits, echo, enabled inputs, keypad time, cursor */
  K2K_CMD_POLL = 207            /* Recebe_Dados's `command`: the next event */
};

enum k2k_command_length {
  K2K_CMD_RELAY1_TIMED_LENGTH = 0,
  K2K_CMD_RELAY2_TIMED_LENGTH = 0,
  K2K_CMD_RELAY1_ON_LENGTH = 0,
  K2K_CMD_RELAY2_ON_LENGTH = 0,
  K2K_CMD_RELAY1_OFF_LENGTH = 0,
  K2K_CMD_RELAY2_OFF_LENGTH = 0,
  K2K_CMD_SHORT_BEEP_LENGTH = 0,
  K2K_CMD_LONG_BEEP_LENGTH = 0,
  K2K_CMD_RELEASE_EXIT_LENGTH = 0,
  K2K_CMD_RELEASE_ENTRY_LENGTH = 0,
  K2K_CMD_GENERAL_CONFIG_LENGTH = 50,
  K2K_CMD_MESSAGE_LENGTH = 33,
  K2K_CMD_INPUT_CONFIG_LENGTH = 5
};

/* The event record Recebe_Dados writes into the block on K2K_EVENT: the
 * offsets of its bytes, its length and the value of an empty digit slot. */
enum k2k_event_record {
  K2K_RECORD_SOURCE = 0,      /* who made the event: enum k2k_source */
  K2K_RECORD_KIND = 1,        /* how: enum k2k_kind */
  K2K_RECORD_FIRST_DIGIT = 2, /* the first digit slot, then the others in order */
  K2K_RECORD_DIGITS = 20,     /* digit slots, one digit 0..9 each */
  K2K_RECORD_LENGTH = 22,     /* the whole record */
  K2K_RECORD_EMPTY_SLOT = 255 /* in a digit slot that holds no digit */
};

enum k2k_source {
  K2K_SOURCE_KEYPAD = 1,
  K2K_SOURCE_READER1 = 2,
  K2K_SOURCE_READER2 = 3,
  K2K_SOURCE_TURNSTILE = 4 /* the turnstile's sensor */
};

enum k2k_kind {
  K2K_KIND_ENTRY = 0,
  K2K_KIND_EXIT = 1,
  K2K_KIND_HASH = 35, /* '#': a keypad entry ended with # */
  K2K_KIND_STAR = 42  /* '*': a keypad entry ended with * */
};

/* Opens COM port `port` (1..255) at `speed` bit/s: 300, 600, 1200, 2400, 4800,
 * 9600, 14400, 19200, 38400, 57600 or 115200; 8 data bits, no parity, 1 stop
 * bit, no flow control. A speed the port cannot take is refused, never
 * replaced by another. A port that is open is first closed as FinalizaCom closes it
 * (its unconfirmed events confirmed on the old port, at its speed, with its settings),
 * also when the new port then does not open; every terminal's sequence state starts
 * afresh.
 * Windows: the network mapping of COMn in %APPDATA%\kavro2k\ports (a line
 * "COMn rfc2217://HOST:PORT" or "COMn tcp://HOST:PORT", as below; a device line
 * there is not taken), else \\.\COMn. POSIX, the first of: the link COMn in
 * $KAVRO2K_PORTS, else in $XDG_RUNTIME_DIR/kavro2k, else in /tmp/kavro2k-<uid>
 * (these two only when the folder is ours and not writable by others); the
 * lasting mapping of COMn made with kavro2k-ports (in
 * $XDG_CONFIG_HOME/kavro2k/ports, taken only when the file and its folder are
 * ours and not writable by others); /dev/ttyS{n-1}. The port is held
 * exclusively: a port another program holds does not open.
 * A mapping may name a serial device server instead of a device:
 * rfc2217://HOST:PORT (RFC 2217: the server's port is set to `speed`, 8N1, no
 * flow control, and a server that confirms another speed is refused) or
 * tcp://HOST:PORT (raw TCP: the server's port must be set to `speed` on the
 * server), HOST a name looked up at each open, an address, or [IPv6]; with
 * tls-ca=FILE the connection is TLS 1.2 or later (OpenSSL on Linux, Schannel
 * in the DLL), the server's certificate signed by the CA in FILE (beside the
 * mappings file) for HOST, else the port does not open. A server that is
 * unreachable, refuses the connection, turns the client away or cannot be
 * trusted does not open (0). ser2net's "port in use" answer turns an RFC 2217 client away
 * while it opens (0); on raw TCP nothing is said at the open, so the port opens (1) and the
 * first call gets the text and returns 33, and each later call connects again.
 * Returns K2K_OPENED (1) when the port is open, K2K_OPEN_FAILED (0) when not (no such port, busy,
 * another speed or port number, not a serial device). Does not wait for the line. */
KAVRO2K_API int32_t KAVRO2K_CALL InicializaCom(int32_t port, int32_t speed);
/* Sends command `command` (0..255; enum k2k_command) with the first `length`
 * (0..100; enum k2k_command_length) bytes of `block` to terminal `terminal`
 * (only its low byte is used, 1..255) and waits for its answer. Reads no
 * more than `length` bytes of the block and writes none. `reserved` is
 * ignored (pass 0).
 * Returns K2K_ACCEPTED, K2K_REFUSED, K2K_NO_RESPONSE, K2K_COMMUNICATION_FAILURE,
 * K2K_NOT_INITIALISED or K2K_BAD_ARGUMENT. */
KAVRO2K_API int32_t KAVRO2K_CALL Envia_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                             int32_t length, int32_t reserved);
/* Asks terminal `terminal` (low byte, 1..255) for its next event with poll
 * code `command` (K2K_CMD_POLL). On an event, writes the first `length`
 * (0..100) bytes of the event record (enum k2k_event_record) into `block`,
 * and never more than K2K_RECORD_LENGTH; writes nothing otherwise. The
 * terminal keeps an event until it knows the library has it: it drops it when
 * it receives the library's next request that is not a repeat of the poll, or
 * a RESET saying the library took the reply that carried it. So an event
 * whose reply was lost comes again, and an event returned once is not
 * returned again: not to this caller, and not to the next caller of the port
 * once this one has called FinalizaCom (or InicializaCom again), nor after the
 * device went away and came back. A caller still sees an event twice when,
 * after taking it,
 *   - the program ends (killed, or a plain exit) without FinalizaCom, or
 *   - the terminal does not hear the confirmation (noise, a terminal that has
 *     stopped answering, a frame cut short, the device gone),
 * and before any further request to that terminal: whoever polls it next gets
 * the event again.
 * With OSDP (PROTOCOL.md, section "OSDP") an event is returned at most once, never
 * twice, but it can be lost: events the library has received from a reader
 * and not yet returned, and a keypad entry still being gathered, are dropped
 * by FinalizaCom and by a new InicializaCom; and an event in a reply that is
 * lost after the retry is gone once the reader is brought back (sequence 0).
 * `reserved` is ignored.
 * Returns K2K_EVENT, K2K_NO_EVENT, K2K_REFUSED, K2K_NO_RESPONSE,
 * K2K_COMMUNICATION_FAILURE, K2K_NOT_INITIALISED or K2K_BAD_ARGUMENT. */
KAVRO2K_API int32_t KAVRO2K_CALL Recebe_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                              int32_t length, int32_t reserved);
/* Closes the port. First it tells each terminal whose last event the library
 * returned is still unconfirmed (the last valid reply taken from it carried an
 * event, and no later valid reply or RESET has confirmed it) that the library
 * has it: one RESET exchange each, one try, in address order; after no answer
 * it goes on to the next terminal, and when the device has gone it closes at
 * once. So it blocks for at most one RESET exchange (the table above, with the
 * reply window and quiet time that are set) per terminal with an unconfirmed
 * event, and not at all when there is none or on an OSDP port. On a network
 * port whose connection was lost it does not connect again: it closes at once,
 * and an unconfirmed event stays with its terminal, as with a device that is
 * gone: the terminal still holds it and gives it again to whoever polls it
 * next. Safe when nothing is open and when called twice. Returns 1. */
KAVRO2K_API int32_t KAVRO2K_CALL FinalizaCom(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO2K_H */
