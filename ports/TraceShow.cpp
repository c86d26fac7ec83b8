// kavro2k-ports trace show FILE [--scbk - | --scbk-file FILE]: a trace printed as text, one
// line a record, an OSDP secure channel decrypted with the key given.
#include <string_view>
#include <vector>

#include "ports/Commands.h"

namespace kavro::ports {

// The trace reader's text output is not part of this build yet: this is where it is called,
// with the file and the key (nullopt without one). Returns the exit code.
int PrintTraceFile(Context& context, const std::string& file,
                   const std::optional<secret::Text>& key) {
  (void)key;
  context.err << kName << "trace show: reading " << file
              << " needs the trace reader, which this build does not have yet.\n";
  return kExitUsage;
}

int TraceShow(Context& context, Arguments args) {
  std::vector<std::string> operands;
  KeyOption keyOption;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsKeyOption(arg)) {
      if (const std::string problem = TakeKeyOption(args, i, keyOption); !problem.empty()) {
        return context.UsageError(problem);
      }
    } else if (arg.starts_with("--")) {
      return context.UsageError("unknown option " + Quoted(arg) + " for trace show.");
    } else {
      operands.emplace_back(arg);
    }
  }
  if (keyOption.from == KeyOption::From::CommandLine) {
    context.err << kName << KeyOnCommandLineWarning() << "\n";
  }
  if (operands.size() != 1) return context.UsageError("trace show takes one FILE.");
  std::optional<secret::Text> key;
  if (!context.TakeKey(std::move(keyOption), key)) return kExitUsage;
  return PrintTraceFile(context, operands.front(), key);
}

}  // namespace kavro::ports
