/*
 * Keeps one burner module reachable through instance(): each constructor registers itself.
 */
#include "export/burner_module.h"

#include "data/messages.h"

namespace {
TDM2* current = nullptr;
}

TDM2::TDM2(const QStringList& imageFiles) : DVDCD(imageFiles) {
    current = this;
    // A failed initialization only shows a message; the module is still made.
    if (!DVDCD.InitializeASPI())
        ShowSMD(3, 0, QStringLiteral("Continue"), {},
                QStringLiteral("Initialization of DVD/CD failed!"),
                QStringLiteral("The device might be inuse"));
}

TDM2::~TDM2() {
    // Clears the pointer only if this module is still current.
    if (current == this) current = nullptr;
}

TDM2* TDM2::instance() { return current; }

QStringList TDM2::ImageFilesFromEnvironment() {
    return qEnvironmentVariable("QOR_BURN_IMAGE_FILES").split(u':', Qt::SkipEmptyParts);
}
