#pragma once

#include <QIcon>
#include <QString>

// The files shipped with the programs (the folder share/ of the sources) are found in
// share/qor/ beside the bin/ folder of the running program. The installation puts them there
// and the build copies them there, so the build tree works as an installed program does.

// The folder, ending with "/"; needs the application object.
QString SharedFilesFolder();

// The desktop theme's icon of that name, or the shipped share/icons/<name>.png when the
// theme has none.
QIcon PlayerIcon(const QString& themeName);

// The full path of a shipped picture of share/pictures ("mp3-16.gif").
QString PicturePath(const QString& picture);
