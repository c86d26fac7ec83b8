// TLS through Schannel, Windows' own: the DLL needs no TLS library beside it. TLS 1.2 is
// asked for (Schannel's older credential structure, the one Windows 7 on and Wine take, has
// no TLS 1.3 without extra handling of post-handshake messages). The server's certificate is
// checked here, not by the system's trust store, as the OpenSSL build checks it: it must be
// signed by the mapping's CA directly (a CA by its basic constraints), be within its
// validity, be for a server (its extended key usage, where it has one, allows serverAuth;
// its key usage, where it has one, allows a TLS server's key), and name the host in its
// subjectAltName (DNS or IP), never in its subject's CN. What the server sends is held
// within the limits in Tls.h.
#define SECURITY_WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/portnames/CaFile.h"
#include "net/Tls.h"
#include "win32/WideText.h"

namespace kavro::k2k {
namespace {

struct CertificateFree {
  void operator()(const CERT_CONTEXT* certificate) const {
    CertFreeCertificateContext(certificate);
  }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// The first certificate of a PEM file, read at every open from a file that only its owner
// (and SYSTEM and the Administrators) may change, as on POSIX: whoever may change it may
// stand in for the server.
Certificate ReadCa(const std::string& path) {
  const ports::TrustedFile file = ports::ReadCaFile(path);
  if (file.state != ports::TrustedFile::State::Read) return nullptr;
  const std::string pem(file.bytes.view());
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &size, nullptr, nullptr)) {
    return nullptr;
  }
  return Certificate(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size));
}

bool SameName(std::wstring pattern, std::wstring host) {
  const auto lower = [](std::wstring& text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  };
  lower(pattern);
  lower(host);
  if (pattern.rfind(L"*.", 0) == 0) {
    // A wildcard stands for one whole label, the leftmost.
    const std::size_t dot = host.find(L'.');
    return dot != std::wstring::npos && dot > 0 && host.substr(dot) == pattern.substr(1);
  }
  return pattern == host;
}

// The host's address as the certificate holds an IP name; empty for a name.
std::vector<BYTE> AddressBytes(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v4);
    return {bytes, bytes + sizeof v4};
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v6);
    return {bytes, bytes + sizeof v6};
  }
  return {};
}

// An extension of `certificate` decoded as `type`, in memory of LocalAlloc's; nullptr when it
// has none or it cannot be decoded.
template <typename Decoded>
std::unique_ptr<Decoded, decltype(&LocalFree)> Decode(const CERT_CONTEXT* certificate,
                                                      const char* oid, const char* type) {
  std::unique_ptr<Decoded, decltype(&LocalFree)> decoded(nullptr, &LocalFree);
  const CERT_EXTENSION* extension = CertFindExtension(oid, certificate->pCertInfo->cExtension,
                                                      certificate->pCertInfo->rgExtension);
  Decoded* value = nullptr;
  DWORD size = 0;
  if (extension &&
      CryptDecodeObjectEx(X509_ASN_ENCODING, type, extension->Value.pbData, extension->Value.cbData,
                          CRYPT_DECODE_ALLOC_FLAG, nullptr, &value, &size)) {
    decoded.reset(value);
  }
  return decoded;
}

bool HasExtension(const CERT_CONTEXT* certificate, const char* oid) {
  return CertFindExtension(oid, certificate->pCertInfo->cExtension,
                           certificate->pCertInfo->rgExtension) != nullptr;
}

// The key usage bits a certificate allows: all of them when it says nothing.
BYTE KeyUsage(const CERT_CONTEXT* certificate) {
  BYTE usage = 0;
  if (!HasExtension(certificate, szOID_KEY_USAGE)) return 0xff;
  return CertGetIntendedKeyUsage(X509_ASN_ENCODING, certificate->pCertInfo, &usage, 1) ? usage : 0;
}

bool ForServer(const CERT_CONTEXT* server) {
  constexpr BYTE kServerKey = CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_KEY_ENCIPHERMENT_KEY_USAGE |
                              CERT_KEY_AGREEMENT_KEY_USAGE;
  if ((KeyUsage(server) & kServerKey) == 0) return false;
  if (!HasExtension(server, szOID_ENHANCED_KEY_USAGE)) return true;
  const auto usages =
      Decode<CERT_ENHKEY_USAGE>(server, szOID_ENHANCED_KEY_USAGE, X509_ENHANCED_KEY_USAGE);
  if (!usages) return false;
  for (DWORD i = 0; i < usages->cUsageIdentifier; ++i) {
    if (std::string_view(usages->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_SERVER_AUTH) return true;
  }
  return false;
}

bool IsCa(const CERT_CONTEXT* ca) {
  const auto constraints =
      Decode<CERT_BASIC_CONSTRAINTS2_INFO>(ca, szOID_BASIC_CONSTRAINTS2, X509_BASIC_CONSTRAINTS2);
  return constraints && constraints->fCA && (KeyUsage(ca) & CERT_KEY_CERT_SIGN_KEY_USAGE) != 0;
}

bool NamesHost(const CERT_CONTEXT* certificate, const std::string& host) {
  const auto names =
      Decode<CERT_ALT_NAME_INFO>(certificate, szOID_SUBJECT_ALT_NAME2, X509_ALTERNATE_NAME);
  if (!names) return false;
  const std::vector<BYTE> address = AddressBytes(host);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (address.empty() && entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
      if (SameName(entry.pwszDNSName, Wide(host))) return true;
    } else if (!address.empty() && entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
      if (entry.IPAddress.cbData == address.size() &&
          std::equal(address.begin(), address.end(), entry.IPAddress.pbData)) {
        return true;
      }
    }
  }
  return false;
}

std::string NameText(const CERT_NAME_BLOB& name) {
  char text[256] = "?";
  CertNameToStrA(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&name), CERT_X500_NAME_STR, text,
                 sizeof text);
  return text;
}

// What is wrong with the server's certificate, as the OpenSSL build says it; "" when nothing.
std::string Distrust(const CERT_CONTEXT* server, const CERT_CONTEXT* ca, const std::string& host) {
  if (!IsCa(ca)) return "issued under a CA file whose certificate is no CA";
  if (!CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
                                         const_cast<CERT_CONTEXT*>(server),
                                         CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
                                         const_cast<CERT_CONTEXT*>(ca), 0, nullptr) ||
      !CertCompareCertificateName(X509_ASN_ENCODING, &server->pCertInfo->Issuer,
                                  &ca->pCertInfo->Subject)) {
    return "signed by another CA than the mapping's";
  }
  if (!ForServer(server)) return "not for a server (its key usage)";
  if (CertVerifyTimeValidity(nullptr, server->pCertInfo) != 0 ||
      CertVerifyTimeValidity(nullptr, ca->pCertInfo) != 0) {
    return "expired or not valid yet";
  }
  if (!NamesHost(server, host)) return "one whose subjectAltName does not name " + host;
  return {};
}

class SchannelStream final : public ByteStream {
 public:
  explicit SchannelStream(std::unique_ptr<ByteStream> plain) : plain_(std::move(plain)) {}

  ~SchannelStream() override {
    if (haveContext_) DeleteSecurityContext(&context_);
    if (haveCredentials_) FreeCredentialsHandle(&credentials_);
  }

  // `reason` says why not, when it returns false.
  bool Handshake(const std::string& caFile, const std::string& host, Clock::time_point deadline,
                 std::string& reason) {
    const Certificate ca = ReadCa(caFile);
    if (!ca) {
      reason = "the CA file " + caFile + " is not a trusted, readable PEM certificate";
      return false;
    }
    reason = "the handshake failed";
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    wchar_t package[] = UNISP_NAME_W;
    if (AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                  nullptr, nullptr, &credentials_, nullptr) != SEC_E_OK) {
      return false;
    }
    haveCredentials_ = true;

    std::wstring target = Wide(host);
    handshaking_ = true;
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
    for (;;) {
      SecBuffer in[2] = {{static_cast<ULONG>(received_.size()), SECBUFFER_TOKEN, received_.data()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
      ULONG got = 0;
      const SECURITY_STATUS status = InitializeSecurityContextW(
          &credentials_, haveContext_ ? &context_ : nullptr, target.data(), wanted, 0, 0,
          haveContext_ ? &inDesc : nullptr, 0, &context_, &outDesc, &got, nullptr);
      haveContext_ = haveContext_ || status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                     status == SEC_E_INCOMPLETE_MESSAGE;
      if (out[0].pvBuffer != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(out[0].pvBuffer);
        const IoResult sent = out[0].cbBuffer > 0
                                  ? plain_->Send(std::span(bytes, out[0].cbBuffer), deadline)
                                  : IoResult::Ok;
        FreeContextBuffer(out[0].pvBuffer);
        if (sent != IoResult::Ok) return false;
      }
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (Fetch(deadline) != IoResult::Ok) return false;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return false;
      KeepExtra(in[1]);
      if (status == SEC_E_OK) break;
      if (received_.empty() && Fetch(deadline) != IoResult::Ok) return false;
    }

    const CERT_CONTEXT* server = nullptr;
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK) {
      return false;
    }
    const Certificate held(server);
    handshaking_ = false;
    if (const std::string wrong = Distrust(server, ca.get(), host); !wrong.empty()) {
      reason = "the server's certificate (subject " + NameText(server->pCertInfo->Subject) +
               ", issuer " + NameText(server->pCertInfo->Issuer) + ") is " + wrong;
      return false;
    }
    return QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) == SEC_E_OK;
  }

  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
    std::vector<std::uint8_t> wire;
    while (!bytes.empty()) {
      const std::size_t take = std::min<std::size_t>(bytes.size(), sizes_.cbMaximumMessage);
      std::vector<std::uint8_t> record(sizes_.cbHeader + take + sizes_.cbTrailer);
      std::copy_n(bytes.begin(), take, record.begin() + sizes_.cbHeader);
      SecBuffer parts[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
          {static_cast<ULONG>(take), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + take},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
      if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return IoResult::Gone;
      wire.insert(wire.end(), record.begin(),
                  record.begin() + parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
      bytes = bytes.subspan(take);
    }
    return plain_->Send(wire, deadline);
  }

  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                   std::size_t& got) override {
    got = 0;
    for (;;) {
      if (!plaintext_.empty()) {
        got = std::min(buffer.size(), plaintext_.size());
        std::copy_n(plaintext_.begin(), got, buffer.begin());
        plaintext_.erase(plaintext_.begin(), plaintext_.begin() + static_cast<std::ptrdiff_t>(got));
        return IoResult::Ok;
      }
      if (!received_.empty()) {
        SecBuffer parts[4] = {
            {static_cast<ULONG>(received_.size()), SECBUFFER_DATA, received_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
        const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
        if (status == SEC_E_OK) {
          const SecBuffer* extra = nullptr;
          for (const SecBuffer& part : parts) {
            if (part.BufferType == SECBUFFER_DATA) {
              const auto* bytes = static_cast<const std::uint8_t*>(part.pvBuffer);
              plaintext_.insert(plaintext_.end(), bytes, bytes + part.cbBuffer);
            } else if (part.BufferType == SECBUFFER_EXTRA) {
              extra = &part;
            }
          }
          if (extra != nullptr) {
            KeepExtra(*extra);
          } else {
            received_.clear();
          }
          continue;
        }
        // The server's close_notify, a renegotiation it asks for, or damage: the link is gone.
        if (status != SEC_E_INCOMPLETE_MESSAGE) return IoResult::Gone;
      }
      if (const IoResult fetched = Fetch(deadline); fetched != IoResult::Ok) return fetched;
    }
  }

 private:
  // Bytes from the connection, fetched only when what is held does not make a whole record:
  // more than kTlsHeldLimit is a server that sends what TLS does not allow.
  IoResult Fetch(Clock::time_point deadline) {
    std::array<std::uint8_t, 16384> bytes{};
    std::size_t got = 0;
    const IoResult received = plain_->Receive(bytes, deadline, got);
    if (received != IoResult::Ok) return received;
    handshakeBytes_ += handshaking_ ? got : 0;
    if (received_.size() + got > kTlsHeldLimit || handshakeBytes_ > kTlsHandshakeLimit) {
      return IoResult::Gone;
    }
    received_.insert(received_.end(), bytes.begin(),
                     bytes.begin() + static_cast<std::ptrdiff_t>(got));
    return IoResult::Ok;
  }

  // What Schannel left unread stays for the next round; the rest is used.
  void KeepExtra(const SecBuffer& extra) {
    if (extra.BufferType != SECBUFFER_EXTRA || extra.cbBuffer == 0) {
      received_.clear();
      return;
    }
    received_.erase(received_.begin(),
                    received_.end() - static_cast<std::ptrdiff_t>(extra.cbBuffer));
  }

  std::unique_ptr<ByteStream> plain_;
  CredHandle credentials_{};
  CtxtHandle context_{};
  bool haveCredentials_ = false;
  bool haveContext_ = false;
  bool handshaking_ = false;
  std::size_t handshakeBytes_ = 0;  // from the server while handshaking
  SecPkgContext_StreamSizes sizes_{};
  std::vector<std::uint8_t> received_;   // from the connection, not yet decrypted
  std::vector<std::uint8_t> plaintext_;  // decrypted, not yet read
};

}  // namespace

std::unique_ptr<ByteStream> StartTls(std::unique_ptr<ByteStream> plain, const std::string& caFile,
                                     const std::string& host, Clock::time_point deadline,
                                     std::string& reason) {
  auto stream = std::make_unique<SchannelStream>(std::move(plain));
  if (!stream->Handshake(caFile, host, deadline, reason)) return nullptr;
  return stream;
}

}  // namespace kavro::k2k
