#include "TestCertificates.h"

#include <cstdlib>
#include <fstream>

namespace {

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A CA's key and self-signed certificate, `name` in `folder`.
bool MakeCa(const std::string& folder, const std::string& name) {
  return Run(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj '/CN=kavro test " +
      name + "' -keyout " + folder + "/" + name + ".key -out " + folder + "/" + name + ".pem");
}

// A certificate `name` for `subject` with `extensions` (lines of an openssl extensions
// file), signed by the key and certificate `signer`.
bool MakeSigned(const std::string& folder, const std::string& signer, const std::string& name,
                const std::string& subject, const std::string& extensions) {
  const std::string base = folder + "/" + name;
  std::ofstream(base + ".ext") << extensions;
  return Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
             " -subj '" +
             subject + "' -keyout " + base + ".key -out " + base + ".csr") &&
         Run("openssl x509 -req -days 2 -in " + base + ".csr -CA " + folder + "/" + signer +
             ".pem -CAkey " + folder + "/" + signer + ".key -CAcreateserial -extfile " + base +
             ".ext -out " + base + ".pem");
}

// A self-signed certificate `name` that is no CA by its basic constraints.
bool MakeSelfSignedLeaf(const std::string& folder, const std::string& name) {
  const std::string base = folder + "/" + name;
  std::ofstream(base + ".ext") << "basicConstraints=critical,CA:FALSE\n";
  return Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
             " -subj '/CN=kavro test " +
             name + "' -keyout " + base + ".key -out " + base + ".csr") &&
         Run("openssl x509 -req -days 2 -in " + base + ".csr -signkey " + base + ".key -extfile " +
             base + ".ext -out " + base + ".pem");
}

constexpr const char* kServerNames = "subjectAltName=DNS:localhost,IP:127.0.0.1\n";

}  // namespace

TestCertificates MakeTestCertificates(const std::string& folder) {
  TestCertificates files;
  files.made = MakeCa(folder, "ca") && MakeCa(folder, "rogue-ca") &&
               MakeSigned(folder, "ca", "server", "/CN=localhost", kServerNames) &&
               MakeSigned(folder, "rogue-ca", "rogue", "/CN=localhost", kServerNames);
  files.ca = folder + "/ca.pem";
  files.key = folder + "/server.key";
  files.cert = folder + "/server.pem";
  files.rogueKey = folder + "/rogue.key";
  files.rogueCert = folder + "/rogue.pem";
  return files;
}

std::vector<RefusedCertificate> MakeRefusedCertificates(const std::string& folder) {
  struct Case {
    const char* why;
    const char* signer;
    const char* subject;
    std::string extensions;
  };
  const Case cases[] = {
      {"another_host", "ca", "/CN=localhost", "subjectAltName=DNS:elsewhere.test,IP:10.9.8.7\n"},
      // The host in the subject's CN, and no subjectAltName at all.
      {"cn_only", "ca", "/CN=localhost", "basicConstraints=CA:FALSE\n"},
      {"client_only", "ca", "/CN=localhost",
       std::string(kServerNames) + "extendedKeyUsage=clientAuth\n"},
      // Signed by a self-signed certificate that is no CA, which the mapping trusts as its CA.
      {"issuer_not_ca", "leaf", "/CN=localhost", kServerNames},
  };
  if (!MakeSelfSignedLeaf(folder, "leaf")) return {};
  std::vector<RefusedCertificate> made;
  for (const Case& c : cases) {
    const std::string name = std::string("refused-") + c.why;
    if (!MakeSigned(folder, c.signer, name, c.subject, c.extensions)) return {};
    made.push_back({c.why, folder + "/" + c.signer + ".pem", folder + "/" + name + ".key",
                    folder + "/" + name + ".pem"});
  }
  return made;
}
