/*
 * Serves the collection on the session bus. Each interface call runs its work through guarded: a
 * std::runtime_error becomes a D-Bus error reply when the call came over the bus, and is rethrown
 * to direct callers. Property writes go through recorded and keep the message in lastError_. A
 * page is built by recordsXml and PageMaker's XSL transform and written with QSaveFile, and
 * pageFile and templateFile keep file names inside the temporary and template folders. keep
 * numbers the windows and tracks them until they are destroyed. An import runs on its own QThread
 * and queues its progress and its end back to this thread, where finishImport ends the thread.
 */
#include "dataserver/data_server.h"

#include "data/catraxx_queries.h"
#include "data_server_adaptor.h"
#include "dataserver/catraxx_settings.h"
#include "dataserver/edit_window.h"
#include "dataserver/explorer_window.h"
#include "dataserver/music_import.h"
#include "dataserver/page_maker.h"
#include "dataserver/passed_playlist.h"
#include "dataserver/records_xml.h"
#include "platform/dataserver_client.h"
#include "platform/version_block.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

namespace {

// [[noreturn]] lets callers such as templateFile end on fail without a return statement.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

}  // namespace

DataServer::DataServer(QString templateFolder, platform::IniStore& settings, QString player,
                       QObject* parent)
    : QObject(parent),
      templateFolder_(std::move(templateFolder)),
      settings_(settings),
      player_(std::move(player)) {
    // The adaptor is created with this object as its parent, so Qt deletes it along with the
    // server.
    new DataServerAdaptor(this);
}

// The thread's lambda uses this, so the cancel flag makes the progress callback return false, and
// wait blocks until the thread has ended, before the server goes.
DataServer::~DataServer() {
    if (importer_) {
        cancelImport_ = true;
        importer_->wait();
        delete importer_;
    }
    for (const QPointer<QWidget>& window : std::as_const(windows_)) delete window.data();
    // Images written by recordsXml are removed only when ImageFileAutoDelete is on.
    deleteExtractedImages();
}

template <typename Work>
bool DataServer::guarded(Work work) {
    try {
        work();
        return true;
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        // calledFromDBus is false for direct C++ callers such as followLink and Explore's import
        // slot, so they receive the exception itself.
        if (!calledFromDBus()) throw;
        sendErrorReply(QDBusError::Failed, message);
        return false;
    }
}

QString DataServer::Version() const {
    try {
        // Unlike ownVersion, an unreadable version block gives an empty string here.
        return platform::readVersionBlock(QCoreApplication::applicationFilePath())
            .value(QStringLiteral("FileVersion"));
    } catch (const std::runtime_error&) {
        return {};
    }
}

template <typename Work>
void DataServer::recorded(Work work) {
    try {
        work();
        // Only a successful write clears the message, so LastError always describes the latest
        // write.
        lastError_.clear();
    } catch (const std::runtime_error& error) {
        lastError_ = QString::fromUtf8(error.what());
    }
}

void DataServer::openDatabase(const QString& fileName) {
    // A name that is not an existing file fails before db_.open is reached. The absolute path is
    // what gets recorded, so the settings name the file whatever the working directory.
    if (!QFileInfo(fileName).isFile())
        fail(QStringLiteral("The database \"%1\" does not exist").arg(fileName));
    const QString path = QFileInfo(fileName).absoluteFilePath();
    db_.open(path);
    if (recordOpenedDatabases_) catraxx_settings::recordDatabase(settings_, path);
}

void DataServer::useTempFolder(const QString& folder) {
    // mkpath also succeeds when the folder already exists. An empty name is rejected first.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        fail(QStringLiteral("The folder \"%1\" cannot be made").arg(folder));
    tempFolder_ = folder;
}

void DataServer::setDatabase(const QString& fileName) {
    recorded([&] { openDatabase(fileName); });
}

void DataServer::setTempFolder(const QString& folder) {
    recorded([&] { useTempFolder(folder); });
}

void DataServer::requireDatabase() const {
    if (!db_.isOpen()) fail(QStringLiteral("No database is open"));
}

QByteArray DataServer::recordsXml(const QString& filter, bool stripLinks) {
    requireDatabase();
    RecordsOptions options;
    // Images are extracted only when all three hold: ExtractImages, UseExternalImageFilename, and
    // a temporary folder that has been set.
    options.extractImages = extractImages_ && useExternalImageFilename_ && !tempFolder_.isEmpty();
    options.extractFolder = tempFolder_;
    options.audioFolder = catraxx_settings::audioFolder(settings_);
    options.imageFolder = catraxx_settings::imageFolder(settings_);
    RecordsXml records(db_, options);
    const QByteArray xml = records.build(filter, stripLinks);
    // Files are collected without duplicates across calls, so deleteExtractedImages removes each
    // one once.
    for (const QString& file : records.writtenFiles())
        if (!extracted_.contains(file)) extracted_.append(file);
    return xml;
}

// The page's file name when it lies in the temporary folder; else the call fails.
QString DataServer::pageFile(const QString& fileName) const {
    // canonicalFilePath is empty for a path that does not exist, so both the temporary folder and
    // the page's folder must exist. Links are resolved before the comparison. Matching against
    // temp + '/' keeps a sibling such as /tmp/x2 from passing for /tmp/x. With temp /tmp/x,
    // "/tmp/x/sub/a.html" gives folder /tmp/x/sub, which passes and returns /tmp/x/sub/a.html.
    const QString temp = QFileInfo(tempFolder_).canonicalFilePath();
    const QFileInfo info(fileName);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const bool inside = !temp.isEmpty() && info.isAbsolute() && !folder.isEmpty() &&
                        !fileName.split(u'/').contains(QStringLiteral("..")) &&
                        (folder == temp || folder.startsWith(temp + u'/')) && !info.isDir();
    if (!inside)
        fail(QStringLiteral("The page \"%1\" must be made in the temporary folder \"%2\"")
                 .arg(fileName, tempFolder_));
    return folder + u'/' + info.fileName();
}

// The file a template name stands for: a file in the template folder or a folder below it,
// links followed, else one of the templates shipped with the server. Any other name fails
// the call with a message that quotes the name and never the file's content.
QString DataServer::templateFile(const QString& name) const {
    // The user's folder is tried before the shipped one. A name that does not exist canonicalizes
    // to empty and fails isFile. A name such as "../x.xsl", or a link leading outside, resolves to
    // a path that no longer starts with folder + '/'.
    for (const QString& base : {templateFolder_, ShippedTemplateFolder()}) {
        const QString folder = QFileInfo(base).canonicalFilePath();
        const QFileInfo file(QFileInfo(QDir(base).filePath(name)).canonicalFilePath());
        if (!folder.isEmpty() && file.isFile() && file.filePath().startsWith(folder + u'/'))
            return file.filePath();
    }
    fail(QStringLiteral("The template \"%1\" is no file in the template folder \"%2\"")
             .arg(name, templateFolder_));
}

QString DataServer::ShippedTemplateFolder() {
    // The shipped folder's path always ends with '/'.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/qor/dataserver/templates")) +
           u'/';
}

void DataServer::writePage(const QString& xslTemplate, const QString& filter, bool stripLinks,
                           const QString& target) {
    const QByteArray records = recordsXml(filter, stripLinks);
    const QByteArray page = PageMaker::transform(templateFile(xslTemplate), records);
    QSaveFile file(target);
    // QSaveFile replaces the target only on commit, so a failed open or a short write leaves the
    // earlier page in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        fail(QStringLiteral("The page \"%1\" cannot be written: %2")
                 .arg(target, file.errorString()));
}

QString DataServer::GenerateHTML(const QString& XSLTemplate, const QString& Filter, bool StripLinks,
                                 const QString& Filename, QString& RecordsetGUID) {
    // pageFile runs inside guarded, so a rejected file name becomes the call's error. On failure
    // RecordsetGUID is left untouched and an empty name is returned.
    const bool written =
        guarded([&] { writePage(XSLTemplate, Filter, StripLinks, pageFile(Filename)); });
    if (!written) return {};
    // Each page that is written gets a fresh braced, upper-case UUID.
    RecordsetGUID = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    return Filename;
}

qlonglong DataServer::keep(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Handles start at 0x1001 and only grow, so a closed window's handle is never given to another
    // window.
    const qlonglong handle = nextHandle_++;
    windows_.insert(handle, window);
    // With WA_DeleteOnClose, closing the window deletes it, and destroyed then frees its handle.
    connect(window, &QObject::destroyed, this, [this, handle] { windows_.remove(handle); });
    return handle;
}

QWidget* DataServer::window(qlonglong handle) const {
    QWidget* window = windows_.value(handle).data();
    if (!window) fail(QStringLiteral("There is no window %1").arg(handle));
    return window;
}

qlonglong DataServer::Explore(const QString& XSLTemplate, const QString& Filter) {
    qlonglong handle = 0;
    guarded([&] {
        requireDatabase();
        const QString folder = tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_;
        // No window is kept between reading nextHandle_ here and keep, so the page file carries
        // the handle the window will get: CATraxxExplore4097.html for handle 0x1001.
        const QString page =
            QDir(folder).filePath(QStringLiteral("CATraxxExplore%1.html").arg(nextHandle_));
        writePage(XSLTemplate, Filter, false, page);
        QList<QPair<int, QString>> playlists;
        std::unique_ptr<Recordset> rows;
        // The window gets a list of playlists only when OpenPlaylists succeeds; otherwise it
        // starts with an empty list.
        if (OpenPlaylists(db_, rows))
            for (; !rows->eof(); rows->moveNext())
                playlists.append({int(rows->asInteger(QStringLiteral("PlaylistID"))),
                                  rows->asText(QStringLiteral("Title"))});
        auto* window = new ExplorerWindow(XSLTemplate, Filter, page, playlists, activePlaylist_,
                                          {templateFolder_, folder});
        connect(window, &ExplorerWindow::playlistSelected, this,
                [this](int playlistID) { activePlaylist_ = playlistID; });
        connect(window, &ExplorerWindow::linkClicked, this, &DataServer::followLink);
        connect(window, &ExplorerWindow::importRequested, this, [this, window](const QString& f) {
            try {
                // This is a direct call, not one over the bus, so guarded rethrows and the window
                // shows the message itself.
                Import({f}, false);
            } catch (const std::runtime_error& error) {
                window->showImportFinished(QString::fromUtf8(error.what()));
            }
        });
        connect(window, &ExplorerWindow::importCancelled, this, &DataServer::CancelImport);
        // Every open explorer receives the progress and the end of any import, including imports
        // started over the bus.
        connect(this, &DataServer::ImportProgress, window, &ExplorerWindow::showImportProgress);
        connect(this, &DataServer::ImportFinished, window,
                [window](int, int, const QString& report) { window->showImportFinished(report); });
        handle = keep(window);
    });
    return handle;
}

// Links of the explorer's pages: editors, other pages; the player's own commands are not
// for this window and are ignored. A link that fails is reported in a message box.
void DataServer::followLink(const QString& link) {
    try {
        const QString edit = QStringLiteral("CMD:EDIT:");
        if (link.startsWith(edit)) {
            // "CMD:EDIT:Album, 12" opens an editor for table "Album", record 12. A record number
            // that does not parse opens nothing.
            const QStringList fields = link.mid(edit.size()).split(u',');
            bool ok = false;
            const int id = fields.value(1).trimmed().toInt(&ok);
            if (ok) keep(new EditWindow(db_, fields.value(0).trimmed(), id));
        } else if (link.contains(QStringLiteral(".xsl"))) {
            // "Album.xsl?AlbumID=3" explores template "Album.xsl" with filter "AlbumID=3". Without
            // '?', left(-1) keeps the whole link and the filter is empty.
            const qsizetype question = link.indexOf(u'?');
            Explore(link.left(question).trimmed(),
                    question < 0 ? QString() : link.mid(question + 1));
        }
    } catch (const std::runtime_error& error) {
        QMessageBox::warning(nullptr, QStringLiteral("CATraxx"), QString::fromUtf8(error.what()));
    }
}

qlonglong DataServer::EditRecord(const QString& Table, int RecordID) {
    qlonglong handle = 0;
    guarded([&] {
        requireDatabase();
        // On failure handle stays 0, the value the caller gets alongside the error.
        handle = keep(new EditWindow(db_, Table, RecordID));
    });
    return handle;
}

void DataServer::PlayPlaylist(int PlaylistID, bool Enqueue) {
    guarded([&] {
        requireDatabase();
        const QString file = WritePassedPlaylist(
            db_, PlaylistID, QDir::tempPath(),
            platform::StartedDataServerProgram(QCoreApplication::applicationFilePath()),
            catraxx_settings::audioFolder(settings_));
        QStringList arguments{file};
        // A running player takes the flag only when it comes before the file.
        if (Enqueue) arguments.prepend(QStringLiteral("/ADD"));
        if (!QProcess::startDetached(player_, arguments)) {
            // The playlist file is removed when the player fails to start, so a failed call leaves
            // no file behind.
            QFile::remove(file);
            fail(QStringLiteral("The player \"%1\" cannot be started").arg(player_));
        }
    });
}

int DataServer::ActiveRecord(const QString& Table) {
    guarded([&] {
        if (Table.compare(QStringLiteral("Playlist"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("The table \"%1\" has no active record").arg(Table));
        if (activePlaylist_ < 0) fail(QStringLiteral("No playlist is selected"));
    });
    // Over the bus the error reply takes the place of this number. Called directly, the exception
    // thrown by guarded is what the caller sees.
    return activePlaylist_;
}

void DataServer::RefreshView(const QString& Table, bool RefreshRecordset) {
    Q_UNUSED(Table);
    Q_UNUSED(RefreshRecordset);
    // Whatever the table, every explorer is rebuilt.
    guarded([&] { refreshExplorers(); });
}

void DataServer::refreshExplorers() {
    // Windows already closed are null and are skipped by qobject_cast. The first explorer whose
    // page fails stops the loop with that exception.
    for (const QPointer<QWidget>& window : std::as_const(windows_))
        if (auto* explorer = qobject_cast<ExplorerWindow*>(window.data())) {
            writePage(explorer->xslTemplate(), explorer->filter(), false, explorer->page());
            explorer->reload();
        }
}

void DataServer::Import(const QStringList& Folders, bool RemoveMissing) {
    guarded([&] {
        requireDatabase();
        // importer_ stays set until finishImport, which is what enforces one import at a time.
        if (importer_) fail(QStringLiteral("An import is running already."));
        if (Folders.isEmpty()) fail(QStringLiteral("No folder to import."));
        cancelImport_ = false;
        const ImportOptions options{Folders, catraxx_settings::audioFolder(settings_),
                                    RemoveMissing};
        // The thread gets the database's file name and a copy of the options, not db_. Apart from
        // cancelImport_, it reaches the server only through queued calls.
        importer_ = QThread::create([this, options, file = db_.fileName()] {
            const auto progress = [this](int done, int total, const QString& path) {
                // invokeMethod with this as the context, called from another thread, queues the
                // lambda to the server's thread, so the signal is emitted there. Returning false
                // asks the import to stop.
                QMetaObject::invokeMethod(this,
                                          [=, this] { emit ImportProgress(done, total, path); });
                return !cancelImport_;
            };
            try {
                const ImportReport report = ImportMusicFolders(file, options, progress);
                QMetaObject::invokeMethod(this, [this, report] {
                    finishImport(report.filesRead, int(report.failures.size()), report.text());
                });
            } catch (const std::runtime_error& error) {
                const QString message = QString::fromUtf8(error.what());
                QMetaObject::invokeMethod(this, [this, message] {
                    // A Failed count of -1 tells the listeners that the import as a whole failed.
                    finishImport(0, -1, QStringLiteral("The import failed: ") + message);
                });
            }
        });
        importer_->start();
    });
}

void DataServer::finishImport(int filesRead, int failed, const QString& report) {
    // The thread may still be leaving its lambda after it queued this call; wait makes sure it has
    // ended before it is deleted. Clearing importer_ then lets a new Import start.
    importer_->wait();
    delete importer_;
    importer_ = nullptr;
    try {
        refreshExplorers();
    } catch (const std::runtime_error&) {
        // The explorers keep the pages they show.
    }
    emit ImportFinished(filesRead, failed, report);
}

void DataServer::CancelImport() { cancelImport_ = true; }

// The quit is queued, so this call returns before the event loop ends.
void DataServer::Quit() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }

bool DataServer::WindowExists(qlonglong Handle) {
    const QWidget* shown = windows_.value(Handle).data();
    // False for an unknown handle, a window already destroyed, or a hidden one.
    return shown && shown->isVisible();
}

void DataServer::PlaceWindow(qlonglong Handle, int X, int Y, bool Topmost) {
    guarded([&] {
        QWidget* placed = window(Handle);
        placed->setWindowFlag(Qt::WindowStaysOnTopHint, Topmost);
        placed->move(X, Y);
        // Changing a shown widget's window flags hides it, so show is called again after the flag
        // and the move.
        placed->show();
    });
}

void DataServer::CloseWindow(qlonglong Handle) {
    // Closing deletes the window through WA_DeleteOnClose, and its handle is then released.
    guarded([&] { window(Handle)->close(); });
}

void DataServer::deleteExtractedImages() {
    if (!imageFileAutoDelete_) return;
    for (const QString& file : std::as_const(extracted_)) QFile::remove(file);
    extracted_.clear();
}
