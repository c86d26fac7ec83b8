// TLS through OpenSSL. The session reads and writes memory buffers and this file moves
// them over the connection, so that every wait keeps the caller's deadline, no write can
// raise SIGPIPE, and what the server sends is held within the limits in Tls.h. The host
// is matched against the certificate's subjectAltName alone, never its subject's CN.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <string>
#include <vector>

#include "common/portnames/CaFile.h"
#include "net/Tls.h"

namespace kavro::k2k {
namespace {

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
  void operator()(SSL* session) const { SSL_free(session); }
};

// A deadline that has passed: only what goes at once.
constexpr Clock::time_point kAtOnce{};

std::string NameText(const X509_NAME* name) {
  if (name == nullptr) return "?";
  char text[256];
  X509_NAME_oneline(name, text, sizeof text);
  return text;
}

// What verification found wrong with the server's certificate, for the reason.
struct Refusal {
  int error = X509_V_OK;
  std::string subject, issuer;  // of the certificate found wrong
};

// Which of the session's ex_data slots holds its Refusal.
int RefusalSlot() {
  static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

// Keeps the first error verification finds, with the certificate it found it in.
int NoteRefusal(int ok, X509_STORE_CTX* store) {
  if (ok == 1) return ok;
  auto* session =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* refusal =
      session ? static_cast<Refusal*>(SSL_get_ex_data(session, RefusalSlot())) : nullptr;
  if (refusal != nullptr && refusal->error == X509_V_OK) {
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (certificate == nullptr) certificate = X509_STORE_CTX_get0_cert(store);
    refusal->error = X509_STORE_CTX_get_error(store);
    refusal->subject = NameText(certificate ? X509_get_subject_name(certificate) : nullptr);
    refusal->issuer = NameText(certificate ? X509_get_issuer_name(certificate) : nullptr);
  }
  return ok;
}

// What a verification error means for the site, before OpenSSL's own words.
std::string Meaning(int error, const std::string& host) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
      return "signed by another CA than the mapping's";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "one whose subjectAltName does not name " + host;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "not valid yet";
    case X509_V_ERR_INVALID_PURPOSE:
      return "not for a server (its key usage)";
    case X509_V_ERR_INVALID_CA:
      return "issued by a certificate that is no CA";
    default:
      return "refused";
  }
}

// The CA file's certificates, read once from a file that only its owner may change (whoever
// may change it may stand in for the server), at every open.
bool LoadCa(SSL_CTX* context, const std::string& caFile, std::string& reason) {
  const ports::TrustedFile file = ports::ReadCaFile(caFile);
  if (file.state != ports::TrustedFile::State::Read) {
    reason = file.problem.empty() ? "the CA file " + caFile + " cannot be read"
                                  : "the CA file is not trusted: " + file.problem;
    return false;
  }
  reason = "the CA file " + caFile + " holds no certificate";
  BIO* pem = BIO_new_mem_buf(file.bytes.view().data(), static_cast<int>(file.bytes.size()));
  if (!pem) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, certificate) == 1 ? 1 : 0;
    X509_free(certificate);
  }
  BIO_free(pem);
  ERR_clear_error();  // the end of the file reads as an error
  return added > 0;
}

bool IsAddress(const std::string& host) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
  ASN1_OCTET_STRING_free(address);
  return address != nullptr;
}

class TlsStream final : public ByteStream {
 public:
  TlsStream(std::unique_ptr<ByteStream> plain, std::unique_ptr<SSL_CTX, ContextFree> context,
            std::unique_ptr<SSL, SessionFree> session, BIO* in, BIO* out)
      : plain_(std::move(plain)),
        context_(std::move(context)),
        session_(std::move(session)),
        in_(in),
        out_(out) {}

  ~TlsStream() override {
    // close_notify, if the connection takes it at once; nothing is waited for.
    SSL_shutdown(session_.get());
    Flush(kAtOnce);
  }

  // `reason` says why not, when it returns false.
  bool Handshake(Clock::time_point deadline, const std::string& host, std::string& reason) {
    Refusal refusal;
    SSL_set_ex_data(session_.get(), RefusalSlot(), &refusal);
    const bool done = Shake(deadline, reason);
    SSL_set_ex_data(session_.get(), RefusalSlot(), nullptr);
    const long verified = SSL_get_verify_result(session_.get());
    if (refusal.error == X509_V_OK && verified == X509_V_OK) return done;
    const int error = refusal.error != X509_V_OK ? refusal.error : static_cast<int>(verified);
    reason = "the server's certificate (subject " + refusal.subject + ", issuer " + refusal.issuer +
             ") is " + Meaning(error, host) + ": " + X509_verify_cert_error_string(error);
    return false;
  }

  bool Shake(Clock::time_point deadline, std::string& reason) {
    std::size_t received = 0;
    for (;;) {
      ERR_clear_error();
      const int done = SSL_do_handshake(session_.get());
      if (Flush(deadline) != IoResult::Ok) {
        reason = "the server took no handshake within the open's bound";
        return false;
      }
      if (done == 1) return true;
      if (SSL_get_error(session_.get(), done) != SSL_ERROR_WANT_READ) {
        const unsigned long error = ERR_peek_error();
        reason = "the handshake failed";
        if (error != 0) reason += std::string(": ") + ERR_reason_error_string(error);
        return false;
      }
      const int before = BIO_pending(in_);
      if (const IoResult fetched = Fetch(deadline); fetched != IoResult::Ok) {
        reason = fetched == IoResult::Timeout
                     ? "no answer to the handshake within the open's bound"
                     : "the server closed the connection during the handshake";
        return false;
      }
      received += static_cast<std::size_t>(BIO_pending(in_) - before);
      if (received > kTlsHandshakeLimit) {
        reason = "the server sent more than " + std::to_string(kTlsHandshakeLimit / 1024) +
                 " KiB during the handshake";
        return false;
      }
    }
  }

  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
    if (!bytes.empty()) {
      ERR_clear_error();
      // Into a memory buffer: all of it or an error.
      if (SSL_write(session_.get(), bytes.data(), static_cast<int>(bytes.size())) <= 0) {
        return IoResult::Gone;
      }
    }
    return Flush(deadline);
  }

  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                   std::size_t& got) override {
    got = 0;
    for (;;) {
      ERR_clear_error();
      const int n = SSL_read(session_.get(), buffer.data(), static_cast<int>(buffer.size()));
      // Reading may have produced something to send (a key update's answer).
      if (Flush(deadline) == IoResult::Gone) return IoResult::Gone;
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        return IoResult::Ok;
      }
      if (SSL_get_error(session_.get(), n) != SSL_ERROR_WANT_READ) return IoResult::Gone;
      if (const IoResult fetched = Fetch(deadline); fetched != IoResult::Ok) return fetched;
    }
  }

 private:
  // What the session has written goes out in one send.
  IoResult Flush(Clock::time_point deadline) {
    const int size = BIO_pending(out_);
    if (size <= 0) return IoResult::Ok;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const int taken = BIO_read(out_, bytes.data(), size);
    if (taken <= 0) return IoResult::Ok;
    bytes.resize(static_cast<std::size_t>(taken));
    return plain_->Send(bytes, deadline);
  }

  // Bytes from the connection into the session's input; the session asks for them only
  // when what it holds does not make a whole record, so more than kTlsHeldLimit is a
  // server that sends what TLS does not allow.
  IoResult Fetch(Clock::time_point deadline) {
    std::array<std::uint8_t, 16384> bytes{};
    std::size_t got = 0;
    const IoResult received = plain_->Receive(bytes, deadline, got);
    if (received != IoResult::Ok) return received;
    if (static_cast<std::size_t>(BIO_pending(in_)) + got > kTlsHeldLimit) return IoResult::Gone;
    return BIO_write(in_, bytes.data(), static_cast<int>(got)) == static_cast<int>(got)
               ? IoResult::Ok
               : IoResult::Gone;
  }

  std::unique_ptr<ByteStream> plain_;
  std::unique_ptr<SSL_CTX, ContextFree> context_;
  std::unique_ptr<SSL, SessionFree> session_;
  BIO* in_;   // owned by the session
  BIO* out_;  // owned by the session
};

}  // namespace

std::unique_ptr<ByteStream> StartTls(std::unique_ptr<ByteStream> plain, const std::string& caFile,
                                     const std::string& host, Clock::time_point deadline,
                                     std::string& reason) {
  reason = "the TLS library could not be set up";
  std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      !LoadCa(context.get(), caFile, reason)) {
    return nullptr;
  }
  reason = "the TLS library could not be set up";
  SSL_CTX_set_max_cert_list(context.get(), static_cast<long>(kTlsHandshakeLimit));
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, NoteRefusal);
  std::unique_ptr<SSL, SessionFree> session(SSL_new(context.get()));
  if (!session) return nullptr;
  X509_VERIFY_PARAM* check = SSL_get0_param(session.get());
  X509_VERIFY_PARAM_set_hostflags(
      check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // A certificate for a server (its extended key usage, where it has one, allows serverAuth).
  if (X509_VERIFY_PARAM_set_purpose(check, X509_PURPOSE_SSL_SERVER) != 1) return nullptr;
  if (IsAddress(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1) return nullptr;
  } else if (SSL_set1_host(session.get(), host.c_str()) != 1 ||
             SSL_set_tlsext_host_name(session.get(), host.c_str()) != 1) {
    return nullptr;
  }
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!in || !out) {
    BIO_free(in);
    BIO_free(out);
    return nullptr;
  }
  SSL_set_bio(session.get(), in, out);
  SSL_set_connect_state(session.get());
  auto stream = std::make_unique<TlsStream>(std::move(plain), std::move(context),
                                            std::move(session), in, out);
  if (!stream->Handshake(deadline, host, reason)) return nullptr;
  return stream;
}

}  // namespace kavro::k2k
