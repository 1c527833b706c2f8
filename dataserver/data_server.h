#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The collection's data server on the session bus: service "CATraxx.Dataserver", object
// "/CATraxx/Dataserver". Everything runs on the server's main thread; each call is answered
// before the next is taken. A failing call answers with an error carrying its message.
class DataServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "CATraxx.Dataserver")
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString Database READ Database WRITE setDatabase)
    Q_PROPERTY(QString TemplateFolder READ TemplateFolder)
    Q_PROPERTY(QString TempFolder READ TempFolder WRITE setTempFolder)
    Q_PROPERTY(bool ExtractImages READ ExtractImages WRITE setExtractImages)
    Q_PROPERTY(bool UseExternalImageFilename READ UseExternalImageFilename WRITE
                   setUseExternalImageFilename)
    Q_PROPERTY(bool ImageFileAutoDelete READ ImageFileAutoDelete WRITE setImageFileAutoDelete)

public:
    explicit DataServer(QString templateFolder, QObject* parent = nullptr);

    QString Version() const;
    QString Database() const { return database_; }
    void setDatabase(const QString& fileName);
    QString TemplateFolder() const { return templateFolder_; }
    QString TempFolder() const { return tempFolder_; }
    void setTempFolder(const QString& folder);
    bool ExtractImages() const { return extractImages_; }
    void setExtractImages(bool on) { extractImages_ = on; }
    bool UseExternalImageFilename() const { return useExternalImageFilename_; }
    void setUseExternalImageFilename(bool on) { useExternalImageFilename_ = on; }
    bool ImageFileAutoDelete() const { return imageFileAutoDelete_; }
    void setImageFileAutoDelete(bool on) { imageFileAutoDelete_ = on; }

    // The playlist the user selected in the server (its command line or its windows).
    void selectPlaylist(int playlistId) { activePlaylist_ = playlistId; }

public slots:
    QString GenerateHTML(const QString& xslTemplate, const QString& filter, bool stripLinks,
                         const QString& fileName, QString& recordsetGuid);
    qlonglong Explore(const QString& xslTemplate, const QString& filter);
    qlonglong EditRecord(const QString& table, int recordId);
    void PlayPlaylist(int playlistId, bool enqueue);
    int ActiveRecord(const QString& table);
    void RefreshView(const QString& table, bool refreshRecordset);
    void Quit();
    bool WindowExists(qlonglong handle);
    void PlaceWindow(qlonglong handle, int x, int y, bool topmost);

private:
    void fail(const QString& message);
    bool isInsideTempFolder(const QString& fileName) const;
    qlonglong keep(QWidget* window);

    QString database_;
    QString templateFolder_;
    QString tempFolder_;
    bool extractImages_ = false;
    bool useExternalImageFilename_ = false;
    bool imageFileAutoDelete_ = false;
    int activePlaylist_ = -1;
    qlonglong nextHandle_ = 1;
    QHash<qlonglong, QPointer<QWidget>> windows_;
};
