// A CA and a server certificate for the test's TLS ser2net, made with the openssl command:
// the server's for localhost and 127.0.0.1, signed by the test CA, and another signed by
// a second CA that the mapping does not trust; and servers' certificates each of which a
// TLS client must refuse for one reason.
#pragma once

#include <string>
#include <vector>

struct TestCertificates {
  std::string ca;                   // the CA the mapping trusts
  std::string key, cert;            // the server's, signed by `ca`
  std::string rogueKey, rogueCert;  // for the same names, signed by another CA
  bool made = false;
};

TestCertificates MakeTestCertificates(const std::string& folder);

// A server for localhost whose certificate is wrong in one way.
struct RefusedCertificate {
  std::string why;        // what is wrong, a test's name
  std::string ca;         // the CA the mapping trusts
  std::string key, cert;  // the server's
};

// Made in `folder` beside MakeTestCertificates' (which must be made first); empty when
// openssl could not make them.
std::vector<RefusedCertificate> MakeRefusedCertificates(const std::string& folder);
