#pragma once

#include <ostream>

#include <QString>

// Every test process runs in a fresh folder of its own: HOME, the XDG config, data, cache
// and runtime folders and the documents folder point into it, Qt draws offscreen, and no
// desktop service of the real user is reachable. The folder goes when the process ends
// (kept when QOR_KEEP_TEST_DIR is set).
namespace testenv {

void setUp();
void tearDown();

// The test's own folder, and paths inside it.
QString root();
QString path(const QString& relative);
QString documentsFolder();
QString configFolder();

// Writes text to a new file (parents created) and returns its path.
QString writeFile(const QString& relative, const QByteArray& content);
QByteArray readFile(const QString& fileName);

}  // namespace testenv

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
