// A CA and a server certificate for the test's TLS ser2net, made with the openssl command:
// the server's for localhost and 127.0.0.1, signed by the test CA, and another signed by
// a second CA that the mapping does not trust.
#pragma once

#include <string>

struct TestCertificates {
  std::string ca;                   // the CA the mapping trusts
  std::string key, cert;            // the server's, signed by `ca`
  std::string rogueKey, rogueCert;  // for the same names, signed by another CA
  bool made = false;
};

TestCertificates MakeTestCertificates(const std::string& folder);
