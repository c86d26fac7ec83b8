// The commands of kavro2k-ports, one file each; PortsCommand.cpp's table names them. Each
// takes the arguments from its own name on and returns the exit code.
#pragma once

#include "common/portnames/KeyInput.h"
#include "ports/Context.h"

namespace kavro::ports {

int Help(Context& context, Arguments args);     // Usage.cpp
int Version(Context& context, Arguments args);  // Usage.cpp
int List(Context& context, Arguments args);     // List.cpp
int Map(Context& context, Arguments args);      // MapOptions.cpp: MapDevice.cpp, MapNetwork.cpp
int Unmap(Context& context, Arguments args);    // Unmap.cpp
int Trace(Context& context, Arguments args);    // Trace.cpp
int Check(Context& context, Arguments args);    // Check.cpp
int Scan(Context& context, Arguments args);     // Scan.cpp
// trace show FILE (TraceShow.cpp).
int TraceShow(Context& context, Arguments args);

// Says why the library cannot take the key file of KAVRO2K_OSDP_SCBK_FILE, if it cannot
// (KeyFileTrust.cpp).
void CheckKeyFile(Context& context);

}  // namespace kavro::ports
