// kavro2k-ports unmap N: the mapping of a COM number removed, with the CA kept beside it.
#include <filesystem>

#include "ports/Commands.h"

namespace kavro::ports {

int Unmap(Context& context, Arguments args) {
  if (args.size() != 2) return context.UsageError("wrong number of arguments for unmap.");
  const std::optional<int> port = context.PortNumber(std::string(args[1]));
  if (!port) return kExitUsage;
  std::optional<MappingsText> text = context.ReadMappings();
  if (!text) return kExitMappingsUnusable;
  const PortMapping* old = text->Find(*port);
  if (old == nullptr) {
    context.out << ComName(*port) << " has no lasting mapping: nothing to change.\n";
    return kExitOk;
  }
  const std::string oldDevice = old->device;
  const std::string oldTlsCa = old->tlsCa;
  text->Remove(*port);
  if (!context.WriteMappings(*text)) return kExitMappingsUnusable;
  if (!oldTlsCa.empty()) {
    std::error_code ignored;  // a copy already gone is no matter
    std::filesystem::remove(context.MappingsFolder() + "/" + oldTlsCa, ignored);
  }
  context.out << ComName(*port) << " is no longer mapped (it was " << oldDevice << ").\n";
  return kExitOk;
}

}  // namespace kavro::ports
