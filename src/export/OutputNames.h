#pragma once

#include "imports/OutputPlan.h"

#include <QString>

namespace lumidrop {

// cameraOutputName and joinOutputPath, the older names, are the output plan's (imports/).

// Why photos cannot be written into folder (empty, not on this computer's file system, missing,
// not writable), as a message for the user; empty when the folder is usable. Writability is
// tried with a real file, so read-only mounts and access rules are caught too.
QString outputFolderProblem(const QString& folder);

}  // namespace lumidrop
