#include "dataserver/data_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBrowser>
#include <QTimer>
#include <QUuid>
#include <stdexcept>

#include "dataserver/page_maker.h"
#include "platform/version_block.h"

DataServer::DataServer(QString templateFolder, QObject* parent)
    : QObject(parent), templateFolder_(std::move(templateFolder)) {}

void DataServer::fail(const QString& message) {
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::Failed, message);
        return;
    }
    throw std::runtime_error(message.toStdString());
}

QString DataServer::Version() const {
    try {
        return platform::readVersionBlock(QCoreApplication::applicationFilePath())
            .value(QStringLiteral("FileVersion"));
    } catch (const std::runtime_error&) {
        return {};
    }
}

void DataServer::setDatabase(const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        return fail(QStringLiteral("The database \"%1\" does not exist").arg(fileName));
    database_ = fileName;
}

void DataServer::setTempFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder \"%1\" cannot be made").arg(folder));
    tempFolder_ = folder;
}

bool DataServer::isInsideTempFolder(const QString& fileName) const {
    if (tempFolder_.isEmpty() || fileName.split(u'/').contains(QStringLiteral(".."))) return false;
    const QString folder = QFileInfo(QFileInfo(fileName).absolutePath()).canonicalFilePath();
    const QString temp = QFileInfo(tempFolder_).canonicalFilePath();
    return !folder.isEmpty() && (folder == temp || folder.startsWith(temp + u'/'));
}

QString DataServer::GenerateHTML(const QString& xslTemplate, const QString& filter,
                                 bool stripLinks, const QString& fileName,
                                 QString& recordsetGuid) {
    Q_UNUSED(stripLinks);
    if (!isInsideTempFolder(fileName)) {
        fail(QStringLiteral("The page \"%1\" must be made in the temporary folder \"%2\"")
                 .arg(fileName, tempFolder_));
        return {};
    }
    const QString templateFile = QDir(templateFolder_).filePath(xslTemplate);
    try {
        const QByteArray page = PageMaker::transform(templateFile, recordsXml(filter));
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::runtime_error& error) {
        fail(QString::fromUtf8(error.what()));
        return {};
    }
    recordsetGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return fileName;
}

qlonglong DataServer::keep(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const qlonglong handle = nextHandle_++;
    windows_.insert(handle, window);
    return handle;
}

qlonglong DataServer::Explore(const QString& xslTemplate, const QString& filter) {
    QString guid;
    const QString page = QDir(tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_)
                             .filePath(QStringLiteral("explore-%1.html").arg(nextHandle_));
    if (GenerateHTML(xslTemplate, filter, false, page, guid).isEmpty()) return 0;
    auto* window = new QTextBrowser;
    window->setWindowTitle(QStringLiteral("CATraxx - ") + filter);
    window->setSource(QUrl::fromLocalFile(page));
    window->resize(800, 600);
    return keep(window);
}

qlonglong DataServer::EditRecord(const QString& table, int recordId) {
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Edit %1 %2").arg(table).arg(recordId));
    window->resize(500, 400);
    return keep(window);
}

void DataServer::PlayPlaylist(int playlistId, bool enqueue) {
    Q_UNUSED(playlistId);
    Q_UNUSED(enqueue);
}

int DataServer::ActiveRecord(const QString& table) {
    if (table.compare(QStringLiteral("Playlist"), Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("Unknown table \"%1\"").arg(table));
        return -1;
    }
    if (activePlaylist_ < 0) fail(QStringLiteral("No playlist is selected"));
    return activePlaylist_;
}

void DataServer::RefreshView(const QString& table, bool refreshRecordset) {
    Q_UNUSED(table);
    Q_UNUSED(refreshRecordset);
}

void DataServer::Quit() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }

bool DataServer::WindowExists(qlonglong handle) {
    const QPointer<QWidget> window = windows_.value(handle);
    return window && window->isVisible();
}

void DataServer::PlaceWindow(qlonglong handle, int x, int y, bool topmost) {
    const QPointer<QWidget> window = windows_.value(handle);
    if (!window) return fail(QStringLiteral("No window %1").arg(handle));
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    window->move(x, y);
    window->show();
}
