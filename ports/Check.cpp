// kavro2k-ports check COMn: what COMn resolves to and why, whether it opens and how fast,
// and whether a terminal answers on it, asked in a way that changes nothing on it.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/portnames/PathTrust.h"
#include "common/portnames/TrustedFile.h"
#include "ports/Commands.h"
#include "ports/LineAsk.h"
#include "ports/LineOptions.h"
#include "ports/PortOpen.h"

namespace kavro::ports {
namespace {

// A trace file and, when the library would not write it, why (the same rules as its own: no
// link, nobody else may write it or its folder).
std::string TraceText(const std::string& path) {
  if (path.empty()) return "none";
  const std::string folder = FolderOf(path);
  if (const std::string problem = TrustProblem(folder, PathKind::Folder); !problem.empty()) {
    return path + " (not written: its folder " + folder + " " + problem + ")";
  }
  // A file not there yet is made for the user alone; one that is must pass as it stands.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    if (const std::string problem = TrustProblem(path, PathKind::File); !problem.empty()) {
      return path + " (not written: it " + problem + ")";
    }
  }
  return path;
}

}  // namespace

int Check(Context& context, Arguments args) {
  const std::optional<LineOptions> options = ParseLineOptions(context, args, false);
  if (!options) return kExitUsage;
  const ResolvedPort resolved = ResolveComPort(options->number);
  std::optional<AskSettings> settings = SettingsFor(context, resolved);
  if (!settings) return kExitCheckNotOpened;
  const bool osdp = options->osdp || resolved.osdp;
  std::ostream& out = context.out;
  out << ComName(options->number) << "\n  resolves to  " << resolved.what << "\n  because      "
      << resolved.why << "\n  protocol     " << (osdp ? "OSDP" : "Kavro")
      << (options->osdp && !resolved.osdp ? " (--osdp)" : "") << "\n  trace        "
      << TraceText(resolved.name.traceFile) << "\n";
  if (const char* trace = std::getenv("KAVRO2K_TRACE"); trace != nullptr && *trace != '\0') {
    out << "  KAVRO2K_TRACE " << TraceText(trace) << "\n";
  }
  if (!resolved.name.problem.empty()) out << "  set aside    " << resolved.name.problem << "\n";

  const OpenedPort opened = OpenResolved(resolved, options->speed, *settings);
  if (!opened.port) {
    out << "  open         failed at " << options->speed << " bit/s after "
        << Milliseconds(opened.took) << ": " << opened.reason << "\n";
    return kExitCheckNotOpened;
  }
  out << "  open         at " << options->speed << " bit/s in " << Milliseconds(opened.took)
      << "\n";

  const AskAnswer answer = Ask(*opened.port, osdp, static_cast<std::uint8_t>(options->address),
                               options->speed, *settings);
  const std::string window =
      Milliseconds(std::chrono::duration_cast<std::chrono::microseconds>(settings->replyWindow));
  out << "  terminal " << options->address << "   ";
  if (!answer.answered) {
    out << "did not answer (" << (osdp ? "osdp_ID" : "RESET, nothing taken") << "; reply window "
        << window << ")\n";
    return kExitCheckNoAnswer;
  }
  out << "answered in " << Milliseconds(answer.roundTrip) << " (reply window " << window << ")";
  if (!answer.identity.empty()) out << ": " << answer.identity;
  out << "\n";
  return kExitOk;
}

}  // namespace kavro::ports
