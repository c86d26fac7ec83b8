// TLS 1.2 or later over a connection to a serial device server: the server's certificate
// must be signed by the CA in the mapping's file and name the host the mapping names.
#ifndef KAVRO2K_TLS_H
#define KAVRO2K_TLS_H

#include <memory>
#include <string>

#include "SerialPort.h"
#include "net/ByteStream.h"

namespace kavro::k2k {

// The TLS session over `plain`, its handshake done by `deadline`; nullptr on any failure
// (no CA file, a certificate the CA did not sign or made out to another name, an old
// protocol version, no answer in time).
std::unique_ptr<ByteStream> StartTls(std::unique_ptr<ByteStream> plain, const std::string& caFile,
                                     const std::string& host, Clock::time_point deadline);

}  // namespace kavro::k2k

#endif  // KAVRO2K_TLS_H
