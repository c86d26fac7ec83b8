// A resolved COM number in words, for the trace and for kavro2k-ports: what it resolved to and
// by which rule, and where a port that is missing was looked for.
#ifndef KAVRO2K_PORT_TEXT_H
#define KAVRO2K_PORT_TEXT_H

#include <cstdint>
#include <string>

#include "PortName.h"

namespace kavro::k2k {

// "/dev/pts/4 (the runtime link /run/user/1000/kavro2k/COM3)",
// "rfc2217://box:2217 (TLS, CA /home/a/.config/kavro2k/COM3-ca.pem) (the lasting mapping)".
std::string Described(const PortName& name);

// "the link ..., a lasting mapping of COM3, then /dev/ttyS2".
std::string LookedFor(const PortName& name, int number);

// "9600 bit/s 8N1, Kavro".
std::string LineText(std::uint32_t speed, bool osdp);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_TEXT_H
