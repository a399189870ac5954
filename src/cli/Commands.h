#pragma once

#include <QStringList>

namespace lumidrop::cli {

// One function per command; each gets the arguments after the command name, returns the exit
// code and throws CliError for bad arguments or unusable inputs.
int runPhotodb(const QStringList& args);
int runLocate(const QStringList& args);
int runThumbnail(const QStringList& args);
int runSlot(const QStringList& args);
int runExport(const QStringList& args);
int runCameraRoll(const QStringList& args);
int runList(const QStringList& args);
int runImport(const QStringList& args);

}  // namespace lumidrop::cli
