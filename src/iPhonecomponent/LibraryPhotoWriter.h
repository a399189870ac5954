#pragma once

#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/PhotoRenderer.h"

#include <QString>

namespace lumidrop {

// The output file of one Photo Library photo, shared by the copy job and `lumidrop export`: the
// photo is named after its tile ("11" + ".jpg", ".bmp" or the full-resolution file's own
// extension), the name is kept inside the folder whatever the device says, and the file is
// placed by placeOutputFile (an earlier copy is never replaced).
class LibraryPhotoWriter {
public:
    // The file name inside the output folder.
    static QString outputName(const QString& tileName, const FetchedPhoto& photo,
                              PhotoFileFormat format);

    // Renders the fetched picture and places it in folder.
    static OutputFile write(const FetchedPhoto& photo, PhotoFileFormat format,
                            const QString& folder, const QString& tileName);
};

}  // namespace lumidrop
