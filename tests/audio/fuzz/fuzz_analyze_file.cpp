// libFuzzer target: the first byte picks one of the eleven formats, the rest is the file.
// Every analysis and tag reader runs on it through TAudioFile::ReadFromFile.

#include "audio/audio_file.h"

#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QFile>

namespace {

const char* const Extensions[] = {".mp3", ".wma", ".ape", ".flac", ".wav", ".ogg",
                                  ".mpc", ".aac", ".m4a", ".tta",  ".wv"};

QString workFolder() {
    static const QString folder = [] {
        const QString path =
            QDir::tempPath() + "/qor-audio-fuzz-" + QString::number(getpid()) + "/";
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString name = workFolder() + "input" + Extensions[data[0] % 11];
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    file.close();
    TAudioFile reader;
    reader.TmpDir = workFolder();
    reader.ComputeMD5 = true;
    reader.ReadFromFile(name);
    return 0;
}
