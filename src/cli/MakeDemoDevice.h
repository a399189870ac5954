#pragma once

#include <QStringList>

namespace lumidrop {

// `lumidrop make-demo-device DIR [--asset-table | --modern]`. `args` are the arguments after
// the command name. Returns the process exit code.
int runMakeDemoDevice(const QStringList& args);

}  // namespace lumidrop
