// Whether the library can take the key file KAVRO2K_OSDP_SCBK_FILE names: the listing says
// when it cannot, since the library then keeps every OSDP port closed.
#include "common/secret/HexKey.h"
#include "common/secret/Text.h"
#include "ports/Commands.h"

namespace kavro::ports {

void CheckKeyFile(Context& context) {
  const std::string& keyFile = context.setting.keyFile;
  if (keyFile.empty()) return;
  std::string problem;
  const std::optional<secret::Text> text =
      ReadKeyText(KeyOption{KeyOption::From::File, {}, keyFile}, -1, "", problem);
  if (text && !secret::IsHexKey(text->view())) problem = keyFile + " does not hold 32 hex digits";
  if (!problem.empty()) {
    context.err << kName << "KAVRO2K_OSDP_SCBK_FILE: " << problem
                << "; the library keeps every OSDP port closed while it is set so.\n";
  }
}

}  // namespace kavro::ports
