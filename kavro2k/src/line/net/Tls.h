// TLS 1.2 or later over a connection to a serial device server: the server's certificate
// must be signed by the CA in the mapping's file and name the host the mapping names.
#ifndef KAVRO2K_TLS_H
#define KAVRO2K_TLS_H

#include <cstddef>
#include <memory>
#include <string>

#include "SerialPort.h"
#include "net/ByteStream.h"

namespace kavro::k2k {

// What the TLS layer holds from the server at most; past either, the connection is dropped
// (a lost link to the caller). Bytes received and not yet decrypted: room for one record of
// the largest size TLS allows (18,437 bytes) and one read beside it.
inline constexpr std::size_t kTlsHeldLimit = 40 * 1024;
// All that the server sends during the handshake, its certificates among them.
inline constexpr std::size_t kTlsHandshakeLimit = 64 * 1024;

// The TLS session over `plain`, its handshake done by `deadline`; nullptr on any failure
// (no CA file, or one that others may change; a certificate the CA did not sign, that is
// not for a server, or whose subjectAltName does not name `host`; an old protocol version;
// no answer in time), with `reason` in words: the certificate's subject and issuer and what
// was wrong with it.
std::unique_ptr<ByteStream> StartTls(std::unique_ptr<ByteStream> plain, const std::string& caFile,
                                     const std::string& host, Clock::time_point deadline,
                                     std::string& reason);

}  // namespace kavro::k2k

#endif  // KAVRO2K_TLS_H
