// Writes count values into one section of a store, one write at a time, for the test of
// two programs writing the same store at once. Arguments: file, section, count.
#include "platform/ini_store.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    platform::IniStore store(QString::fromLocal8Bit(argv[1]));
    const QString section = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i)
        if (!store.writeInteger(section, QStringLiteral("k%1").arg(i), i)) return 1;
    return 0;
}
