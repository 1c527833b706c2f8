// A track page through the data server: the player's GenerateHTML call on the session bus,
// the records read from the collection, the XSL template applied and the page written. The
// peer is xsltproc making the same page from the same XML (as the server hands it to the
// template) and the same template, written to a file.
#include "bench/bench_util.h"
#include "platform/dataserver_client.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

constexpr int kRuns = 40;
const QString kServer = QStringLiteral(QOR_DATASERVER_PATH);
const QString kFilter = QStringLiteral("TrackID=1");

double timed(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    testenv::setUp();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        PrivateDBus bus;
        const QString collection = fixture::makeCollection(testenv::path("Collection.db"));
        const QString templates = QStringLiteral(QOR_SOURCE_DIR) + QStringLiteral("/bench");
        const QString temp = testenv::path("pages");
        QDir().mkpath(temp);

        DataServerProcess server(kServer, {"--database", collection, "--templates", templates});
        platform::DataServerClient client;
        client.setTempFolder(temp);
        // Printed while the server serves, so that both see the same settings.
        QProcess print;
        print.start(kServer, {"--database", collection, "--print-xml", kFilter});
        print.waitForFinished(30000);
        const QString xml = testenv::writeFile("records.xml", print.readAllStandardOutput());

        QList<double> ours;
        QList<double> peer;
        for (int i = 0; i < kRuns; ++i) {
            const QString page = temp + QStringLiteral("/ours%1.html").arg(i);
            ours.append(
                timed([&] { client.generateHTML("track_page.xsl", kFilter, false, page); }));
            const QString theirs = temp + QStringLiteral("/xsltproc%1.html").arg(i);
            peer.append(timed([&] {
                QProcess::execute("xsltproc", {"-o", theirs, templates + "/track_page.xsl", xml});
            }));
        }
        const QByteArray a = testenv::readFile(temp + "/ours0.html");
        const QByteArray b = testenv::readFile(temp + "/xsltproc0.html");
        if (a != b) {
            std::fprintf(stderr, "the two pages differ\n");
            result = 1;
        }
        bench::printResult("track page", bench::median(ours), "xsltproc", bench::median(peer),
                           "ms");
    }
    testenv::tearDown();
    return result;
}
