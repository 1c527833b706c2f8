#pragma once

#include "platform/burner.h"

// The burner's data module: made right after the data module, in the running instance only.
// It owns the disc burner ("DVDCD"), whose drive selection outlives the burn windows.
class TDM2 {
public:
    // imageFiles: image files offered as drives besides the optical ones (see Burner). The
    // player takes them from the environment variable QOR_BURN_IMAGE_FILES, colon-separated.
    explicit TDM2(const QStringList& imageFiles = ImageFilesFromEnvironment());
    ~TDM2();

    // The module of the running instance, null before it is made.
    static TDM2* instance();
    static QStringList ImageFilesFromEnvironment();

    platform::Burner DVDCD;
};
