#pragma once

#include "data/database.h"
#include "platform/ini_store.h"

#include <atomic>
#include <memory>

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWidget>

// The collection's data server on the session bus: service "CATraxx.Dataserver", object
// "/CATraxx/Dataserver", interface "CATraxx.Dataserver" (see dataserver/README.md). The
// interface is described in platform/catraxx_dataserver.xml; the adaptor made from it, which
// the server owns, offers this object's properties and calls on the bus (register the
// object with QDBusConnection::ExportAdaptors).
//
// Everything runs on the server's main thread, one call after the other. A failing call
// answers with a D-Bus error carrying its message; called directly, it throws
// std::runtime_error. Window handles are numbers this server gives its own windows; a
// handle stays valid until its window closes.
class DataServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString Database READ Database WRITE setDatabase)
    Q_PROPERTY(QString TemplateFolder READ TemplateFolder)
    Q_PROPERTY(QString TempFolder READ TempFolder WRITE setTempFolder)
    Q_PROPERTY(bool ExtractImages READ ExtractImages WRITE setExtractImages)
    Q_PROPERTY(bool UseExternalImageFilename READ UseExternalImageFilename WRITE
                   setUseExternalImageFilename)
    Q_PROPERTY(bool ImageFileAutoDelete READ ImageFileAutoDelete WRITE setImageFileAutoDelete)
    Q_PROPERTY(QString LastError READ LastError)

public:
    static constexpr char kService[] = "CATraxx.Dataserver";
    static constexpr char kPath[] = "/CATraxx/Dataserver";

    // settings: the collection application's settings store, which the server keeps up to
    // date; player: the player program that PlayPlaylist starts.
    DataServer(QString templateFolder, platform::IniStore& settings, QString player,
               QObject* parent = nullptr);
    ~DataServer() override;

    QString Version() const;
    QString Database() const { return db_.fileName(); }
    QString TemplateFolder() const { return templateFolder_; }
    QString TempFolder() const { return tempFolder_; }
    // Property writes cannot answer with an error on the bus: a failed write leaves the
    // value as it was and keeps its message in LastError (empty after a write that worked).
    void setDatabase(const QString& fileName);
    void setTempFolder(const QString& folder);
    QString LastError() const { return lastError_; }
    // The same, throwing std::runtime_error when they fail.
    void openDatabase(const QString& fileName);
    void useTempFolder(const QString& folder);
    bool ExtractImages() const { return extractImages_; }
    void setExtractImages(bool on) { extractImages_ = on; }
    bool UseExternalImageFilename() const { return useExternalImageFilename_; }
    void setUseExternalImageFilename(bool on) { useExternalImageFilename_ = on; }
    bool ImageFileAutoDelete() const { return imageFileAutoDelete_; }
    void setImageFileAutoDelete(bool on) { imageFileAutoDelete_ = on; }

    // Whether opening a database records it in the settings as the latest one (on while
    // serving; off for the one-shot commands).
    void setRecordOpenedDatabases(bool on) { recordOpenedDatabases_ = on; }
    // The playlist the user selected (the command line or the explorer's playlist list).
    void selectPlaylist(int playlistID) { activePlaylist_ = playlistID; }
    // The server's own templates (Track.xsl, Album.xsl, SearchResult.xsl), used where the
    // template folder has no file of that name: share/qor/dataserver/templates/ beside the
    // program's folder.
    static QString ShippedTemplateFolder();
    // The XML document of the records a filter selects, as GenerateHTML gives to templates.
    QByteArray recordsXml(const QString& filter, bool stripLinks = false);

    // The interface's calls, which the adaptor forwards.
    QString GenerateHTML(const QString& XSLTemplate, const QString& Filter, bool StripLinks,
                         const QString& Filename, QString& RecordsetGUID);
    qlonglong Explore(const QString& XSLTemplate, const QString& Filter);
    qlonglong EditRecord(const QString& Table, int RecordID);
    void PlayPlaylist(int PlaylistID, bool Enqueue);
    int ActiveRecord(const QString& Table);
    void RefreshView(const QString& Table, bool RefreshRecordset);
    void Quit();
    bool WindowExists(qlonglong Handle);
    void PlaceWindow(qlonglong Handle, int X, int Y, bool Topmost);
    // Closes a window of this server, as its user would.
    void CloseWindow(qlonglong Handle);
    // Imports music folders into the open collection on a thread of its own (see
    // music_import.h), reporting through ImportProgress and ImportFinished; one import at a
    // time. CancelImport stops it after the folder it is reading.
    void Import(const QStringList& Folders, bool RemoveMissing);
    void CancelImport();

signals:
    // Before each file is read: the files read so far, the files to read, the file.
    void ImportProgress(int Done, int Total, const QString& Path);
    // Failed is the number of files that could not be read, -1 when the import itself
    // failed; Report lists them and the counts, or says why the import failed.
    void ImportFinished(int FilesRead, int Failed, const QString& Report);

private:
    // Runs work; a failure becomes the call's error. False when it failed.
    template <typename Work>
    bool guarded(Work work);
    template <typename Work>
    void recorded(Work work);
    void requireDatabase() const;
    QString pageFile(const QString& fileName) const;
    QString templateFile(const QString& name) const;
    void writePage(const QString& xslTemplate, const QString& filter, bool stripLinks,
                   const QString& target);
    qlonglong keep(QWidget* window);
    void followLink(const QString& link);
    QWidget* window(qlonglong handle) const;
    void deleteExtractedImages();
    void refreshExplorers();
    void finishImport(int filesRead, int failed, const QString& report);

    ::Database db_;
    QString templateFolder_;
    platform::IniStore& settings_;
    QString player_;
    QString tempFolder_;
    bool extractImages_ = false;
    bool useExternalImageFilename_ = false;
    bool imageFileAutoDelete_ = false;
    int activePlaylist_ = -1;
    qlonglong nextHandle_ = 0x1001;
    QHash<qlonglong, QPointer<QWidget>> windows_;
    QStringList extracted_;
    QString lastError_;
    bool recordOpenedDatabases_ = true;
    QThread* importer_ = nullptr;
    std::atomic<bool> cancelImport_ = false;
};
