#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class QComboBox;
class QProgressDialog;
class QTextBrowser;

// The explorer window: the page a template makes of a filter's records, and the choice of
// the active playlist. Links in the page are reported, not followed. Its menu asks for a
// music folder to import and shows the import's progress, with a button that cancels it.
class ExplorerWindow : public QWidget {
    Q_OBJECT

public:
    // playlists: id and title of each playlist the user may select.
    ExplorerWindow(QString xslTemplate, QString filter, QString page,
                   const QList<QPair<int, QString>>& playlists, int activePlaylist,
                   const QStringList& searchPaths);
    ~ExplorerWindow() override;

    const QString& xslTemplate() const { return xslTemplate_; }
    const QString& filter() const { return filter_; }
    const QString& page() const { return page_; }
    // Shows the page file again, after it was made anew.
    void reload();
    // The progress of the import this window asked for; other imports are not shown.
    void showImportProgress(int done, int total, const QString& path);
    void showImportFinished(const QString& report);

signals:
    void playlistSelected(int playlistID);
    void linkClicked(const QString& link);
    void importRequested(const QString& folder);
    void importCancelled();

private:
    QString xslTemplate_;
    QString filter_;
    QString page_;
    QComboBox* playlists_;
    QTextBrowser* browser_;
    QProgressDialog* progress_ = nullptr;
};
