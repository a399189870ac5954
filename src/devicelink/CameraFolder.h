#pragma once

#include <QString>

namespace lumidrop {

// Removes the Camera Roll copies (".JPG" and ".THM", exactly so spelt) from the local camera
// folder; other files there are not ours and stay.
void removeCameraCopies(const QString& cameraFolder);

}  // namespace lumidrop
