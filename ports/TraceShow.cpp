// kavro2k-ports trace show FILE [--scbk - | --scbk-file FILE]: a trace printed as text, one
// line a record, an OSDP secure channel decrypted with the key given.
#include <string_view>
#include <vector>

#include "common/secret/HexKey.h"
#include "common/trace/TraceText.h"
#include "ports/Commands.h"

namespace kavro::ports {

// The trace as text, with the key given (nullopt without one). Returns the exit code: 0 when
// the whole file was read.
int PrintTraceFile(Context& context, const std::string& file,
                   const std::optional<secret::Text>& key) {
  std::optional<secret::Key> scbk;
  if (key) {
    scbk = secret::ParseHexKey(key->view());
    if (!scbk) return context.UsageError("the key is not 32 hex digits.");
  }
  return trace::ShowTrace(file, scbk ? &*scbk : nullptr, context.out, context.err);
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
