// The commands by name: each is a file of its own (Commands.h).
#include "ports/PortsCommand.h"

#include <string_view>

#include "ports/Commands.h"

namespace kavro::ports {
namespace {

struct Verb {
  std::string_view name;
  int (*run)(Context& context, Arguments args);
};

constexpr Verb kVerbs[] = {
    {"list", List}, {"map", Map},     {"unmap", Unmap}, {"trace", Trace}, {"check", Check},
    {"scan", Scan}, {"--help", Help}, {"-h", Help},     {"help", Help},   {"--version", Version},
};

}  // namespace

int RunPortsCommand(Arguments args, const CommandSetting& setting, std::ostream& out,
                    std::ostream& err) {
  Context context(setting, out, err);
  if (args.empty()) return List(context, args);
  // Read in place: a key given here by mistake is not copied.
  const std::string_view verb = args.front();
  for (const Verb& known : kVerbs) {
    if (known.name == verb) return known.run(context, args);
  }
  return context.UsageError("unknown command or option " + Quoted(verb) + ".");
}

}  // namespace kavro::ports
