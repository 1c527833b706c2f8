// qor-options: prints the options the player uses - what its settings store holds, the
// defaults for the rest - as INI text. Reads the store and never writes it.
#include "options/program_options.h"
#include "platform/ini_store.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

// The settings file is the generic config directory plus "/QOR/" plus the --name value (by default
// QORaudioPlayer) plus ".ini"; with --name Foo it is <config>/QOR/Foo.ini.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qor-options"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the options of the QOR audio player as INI text: the values its settings "
        "store holds and the defaults for the rest."));
    parser.addHelpOption();
    const QCommandLineOption name({QStringLiteral("n"), QStringLiteral("name")},
                                  QStringLiteral("The program whose settings to show."),
                                  QStringLiteral("program"), QStringLiteral("QORaudioPlayer"));
    parser.addOption(name);
    parser.process(app);

    const QString fileName =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/QOR/") + parser.value(name) + QStringLiteral(".ini");
    const platform::IniStore store(fileName, false);
    const QByteArray text = EffectiveOptionsText(store);
    // Exits with 1 when fewer bytes reach stdout than the text holds, for example when the pipe is
    // closed; otherwise exits with 0.
    return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) ? 0
                                                                                                : 1;
}
