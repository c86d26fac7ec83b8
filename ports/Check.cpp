// kavro2k-ports check COMn: what COMn resolves to and why, whether it opens and how fast,
// and whether a terminal answers on it, asked in a way that changes nothing on it.
#include "ports/Commands.h"
#include "ports/LineAsk.h"
#include "ports/LineOptions.h"
#include "ports/PortOpen.h"

namespace kavro::ports {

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
      << (resolved.name.traceFile.empty() ? "none" : resolved.name.traceFile) << "\n";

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
