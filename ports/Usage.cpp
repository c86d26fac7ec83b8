// The command's help and version.
#include <string_view>

#include "ports/Commands.h"

namespace kavro::ports {
namespace {

constexpr std::string_view kUsage = R"(Usage:
  kavro2k-ports               list the serial ports present and the COM port mappings
  kavro2k-ports map N DEVICE [--osdp [--scbk - | --scbk-file FILE]]
                              map COMn (N from 1 to 255, or COM1 to COM255) to DEVICE
  kavro2k-ports map N rfc2217://HOST:PORT|tcp://HOST:PORT [--osdp ...] [--network-ms MS]
                [--tls --ca FILE]
                              map COMn to a serial device server on the network
  kavro2k-ports unmap N       remove the mapping of COMn
  kavro2k-ports trace N FILE  record COMn's traffic in FILE whenever the library opens it
  kavro2k-ports trace N off   end that
  kavro2k-ports trace show FILE [--scbk - | --scbk-file FILE]
                              print a trace as text (OSDP secure channel decrypted with the key)
  kavro2k-ports check N [--speed S] [--address A] [--osdp]
                              say what COMn resolves to and why, open it, and ask terminal A
  kavro2k-ports scan N [--speed S | --all-speeds] [--osdp]
                              ask every address (1 to 34; OSDP 0 to 126) and list who answers
  kavro2k-ports --help        show this text
  kavro2k-ports --version     show the version

DEVICE is a path (/dev/ttyUSB0, /dev/serial/by-id/...) or a name under /dev
(ttyUSB0). A mapping names the device by its stable name under /dev/serial/by-id
where it has one, so that it follows the adapter across reboots, replugging and
USB sockets. Mappings are kept in $XDG_CONFIG_HOME/kavro2k/ports (by default
~/.config/kavro2k/ports), readable and writable by you alone; a file or folder
that anyone else may change is ignored, by this command and by the library, and
from a file that others may read the library takes no key.

A serial device server is reached by RFC 2217 (rfc2217://: the library sets the
server's port to the speed InicializaCom is given) or by a raw TCP socket (tcp://:
set the server's port to that speed yourself). HOST is a name (looked up at each
open) or an address, an IPv6 address in brackets: tcp://[fd00::7]:4001.

Options of map:
  --network-ms MS     with a server: how much later than a local line the network
                      makes a reply, 0 to 5000 ms (default 40), added to the time the
                      library waits for each reply
  --tls --ca FILE     with a server: connect through TLS 1.2 or later, and only to a
                      server whose certificate the CA certificate in FILE (PEM) signed
                      for HOST; FILE is copied beside the mappings. Without --tls the
                      line's bytes, card numbers too, cross the network in clear text
  --osdp              COMn speaks OSDP to standard readers, not the Kavro terminals'
                      protocol
  --scbk -            with --osdp: read the readers' secure channel base key, 32 hex
                      digits (16 bytes), from standard input (typed unseen on a terminal);
                      it is kept in the mappings file and never shown
  --scbk-file FILE    with --osdp: read the key from FILE, which must be yours and
                      readable by you alone (chmod 600 FILE)
  --scbk HEX          with --osdp: the key itself; every user of the computer can read it
                      in the process list, so prefer --scbk - or --scbk-file

The kavro2k library opens COMn as the first of: the link COMn in $KAVRO2K_PORTS,
else in $XDG_RUNTIME_DIR/kavro2k, else in /tmp/kavro2k-<uid> (where the simulator
publishes its lines); the mapping of COMn made here; /dev/ttyS{n-1}.

Options of check and scan:
  --speed S           the line's speed, one the library supports (300 to 115200; default 9600)
  --all-speeds        scan: every speed the library supports, one after the other
  --address A         check: the terminal asked (default 1)
  --osdp              ask OSDP readers (osdp_ID) rather than Kavro terminals; a mapping's
                      protocol, or KAVRO2K_PROTOCOL=osdp, does the same
Both ask in a way that changes nothing on a terminal: a Kavro terminal gets a RESET saying
"nothing taken" (an event it delivered stays unconfirmed, to be delivered again), an OSDP
reader osdp_ID (it names its vendor, model and version). Neither refuses or takes an event,
switches, shows or sounds anything. A port another program holds is refused, naming it.
scan says first how long it takes at most, shows its progress on a terminal, and stops
after the ask under way on Ctrl+C, printing what answered until then.

Exit codes:
  0  done
  1  the mappings file cannot be read, trusted or written
  2  wrong arguments, N outside 1..255, a key that is not 32 hex digits, or a key
     file that is missing or that others may read or change
  3  map: DEVICE does not exist, or is not a serial port
  4  list: a mapping names a device that is not present
check and scan: 0 a terminal answered, 1 the port did not open (held by another program
included), 2 it opened and no terminal answered (or wrong arguments)

Environment: KAVRO2K_OSDP_SCBK_FILE, when set, names the key file the library takes
for every OSDP port before a mapping's key; the listing says when it cannot be used.
KAVRO2K_SYSROOT, when set, is a folder read in place of / for /sys and /dev (for tests).
)";

}  // namespace

int Help(Context& context, Arguments /*args*/) {
  context.out << kUsage;
  return kExitOk;
}

int Version(Context& context, Arguments /*args*/) {
  context.out << "kavro2k-ports " << KAVRO_VERSION << "\n";
  return kExitOk;
}

}  // namespace kavro::ports
