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

// A server certificate for localhost and 127.0.0.1 signed by the CA `ca`.
bool MakeServer(const std::string& folder, const std::string& ca, const std::string& name) {
  const std::string base = folder + "/" + name;
  std::ofstream(base + ".ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  return Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
             " -subj /CN=localhost -keyout " +
             base + ".key -out " + base + ".csr") &&
         Run("openssl x509 -req -days 2 -in " + base + ".csr -CA " + folder + "/" + ca +
             ".pem -CAkey " + folder + "/" + ca + ".key -CAcreateserial -extfile " + base +
             ".ext -out " + base + ".pem");
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& folder) {
  TestCertificates files;
  files.made = MakeCa(folder, "ca") && MakeCa(folder, "rogue-ca") &&
               MakeServer(folder, "ca", "server") && MakeServer(folder, "rogue-ca", "rogue");
  files.ca = folder + "/ca.pem";
  files.key = folder + "/server.key";
  files.cert = folder + "/server.pem";
  files.rogueKey = folder + "/rogue.key";
  files.rogueCert = folder + "/rogue.pem";
  return files;
}
