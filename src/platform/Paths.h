#pragma once

#include <QString>

namespace lumidrop {

// The folder of the running executable, ending in one "/".
QString executableFolder();

// The installation folder the Parts call FInstalledPath, ending in one "/": where the language
// file, the log, the cached device files and the camera folder live. It is the executable's
// folder in a portable or build layout (the language file beside the programs, writable); for an
// installed program, the user's XDG data folder + "/orvell-lumidrop/".
// The environment variable LUMIDROP_DATA_DIR overrides both (tests, portable set-ups).
QString installationFolder();

// Where the shipped read-only files lie (the language file, the user guide): beside the programs in
// a build or portable folder, else <prefix>/share/orvell-lumidrop/ of an installation. Ends in "/".
QString resourceFolder();

// The guide to using a real device that ships with the programs; empty when it is not there.
QString realDeviceGuide();
// The help page that ships with the programs (its place, whether it is there or not): the one in
// the language when it exists ("docs/help.de.html"), else the English one.
QString helpPage(const QString& language = {});

// Appends "/" when missing and collapses doubled separators ("//" -> "/").
QString withTrailingSeparator(const QString& folder);

// The runtime folder of the message transport, created 0700 when missing. Throws
// TransportError when it belongs to another user or is open to group or others.
QString runtimeFolder();

}  // namespace lumidrop
