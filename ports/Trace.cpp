// kavro2k-ports trace COMn FILE | trace COMn off: the lasting trace of a COM number, kept
// with the mappings, which the library records in whenever it opens that port.
#include <filesystem>

#include "ports/Commands.h"

namespace kavro::ports {

int Trace(Context& context, Arguments args) {
  if (args.size() >= 2 && std::string_view(args[1]) == "show") return TraceShow(context, args);
  if (args.size() != 3) return context.UsageError("wrong number of arguments for trace.");
  const std::optional<int> port = context.PortNumber(std::string(args[1]));
  if (!port) return kExitUsage;
  const std::string_view what = args[2];
  std::string file;
  if (what != "off") {
    std::error_code error;
    file = std::filesystem::absolute(std::filesystem::path(what), error).lexically_normal();
    if (error || !IsStorableDevice(file)) {
      return context.UsageError(Quoted(what) +
                                " cannot be a trace file: give a path without spaces.");
    }
  }
  std::optional<MappingsText> text = context.ReadMappings();
  if (!text) return kExitMappingsUnusable;
  const std::string* old = text->TraceFile(*port);
  const std::string oldFile = old != nullptr ? *old : "";
  if (what == "off") {
    if (oldFile.empty()) {
      context.out << ComName(*port) << " is not traced: nothing to change.\n";
      return kExitOk;
    }
    text->RemoveTrace(*port);
    if (!context.WriteMappings(*text)) return kExitMappingsUnusable;
    context.out << ComName(*port) << " is no longer traced (it was " << oldFile << ").\n";
    return kExitOk;
  }
  text->SetTrace(PortTrace{*port, file});
  if (!context.WriteMappings(*text)) return kExitMappingsUnusable;
  context.out << ComName(*port) << " is traced to " << file
              << " whenever a program opens it through the library";
  if (!oldFile.empty() && oldFile != file) context.out << "; it was " << oldFile;
  context.out << ".\nnote: the trace holds the card numbers read on that line, never a key; it "
                 "is written for you alone\n";
  return kExitOk;
}

}  // namespace kavro::ports
