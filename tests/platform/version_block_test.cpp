/*
 * Tests readVersionBlock, which reads the version strings embedded in an executable as name-value
 * pairs without running it, and throws std::runtime_error for files that hold none.
 */
#include "platform/version_block.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QFile>

TEST(VersionBlock, IsReadFromOurExecutableWithoutRunningIt) {
    const auto block = platform::readVersionBlock(QStringLiteral(QOR_PLAYER_PATH));
    EXPECT_EQ(block.value(QStringLiteral("FileVersion")), QStringLiteral(QOR_PROJECT_VERSION));
    EXPECT_FALSE(block.value(QStringLiteral("ProductName")).isEmpty());
    EXPECT_TRUE(block.value(QStringLiteral("LegalCopyright")).startsWith("Copyright"));
}

TEST(VersionBlock, FilesWithoutABlockRaise) {
    const QByteArray player = testenv::readFile(QStringLiteral(QOR_PLAYER_PATH));
    // An ELF file without a block, a non-ELF file, an empty file, the player's own file cut inside
    // its header or at half length, and a path that does not exist.
    const QString cases[] = {
        QStringLiteral("/bin/true"),  // ELF without block
        testenv::writeFile(QStringLiteral("text.exe"), "MZ not an ELF file"),
        testenv::writeFile(QStringLiteral("empty"), ""),
        testenv::writeFile(QStringLiteral("head"), player.left(100)),  // cut in the header
        testenv::writeFile(QStringLiteral("half"), player.left(player.size() / 2)),
        testenv::path(QStringLiteral("missing")),
    };
    for (const QString& fileName : cases) {
        SCOPED_TRACE(fileName.toStdString());
        EXPECT_THROW(platform::readVersionBlock(fileName), std::runtime_error);
    }
}
