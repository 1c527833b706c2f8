/*
 * Shows a template's page in a text browser, a playlist chooser and an import menu, and reports
 * user actions as signals instead of acting on them. Link clicks, playlist changes, import
 * requests and cancels go out through signals. Progress comes back only through showImportProgress
 * and showImportFinished. progress_ is non-null from the moment this window emits importRequested
 * until showImportFinished, so only one import per window is followed. The window owns its page
 * file: reload shows it again and the destructor deletes it.
 */
#include "dataserver/explorer_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The text of a clicked link as the page wrote it. The browser hands relative links over
// resolved against the page's file, and every scheme in small letters; the server knows
// templates by their names and commands ("CMD:EDIT:") by their capitals.
QString linkText(const QUrl& url) {
    // For a scheme such as "cmd", the scheme comes back in capitals and the rest as written:
    // cmd:EDIT:x has scheme size 3, so ":EDIT:x" is appended to "CMD".
    if (!url.isLocalFile())
        return url.scheme().toUpper() + url.toString(QUrl::FullyDecoded).mid(url.scheme().size());
    // A local file link is cut back to its file name plus query, for example album.xsl?id=3,
    // dropping the page's folder the browser prepended.
    const QString name = url.fileName(QUrl::FullyDecoded);
    return url.hasQuery() ? name + u'?' + url.query(QUrl::FullyDecoded) : name;
}

}  // namespace

ExplorerWindow::ExplorerWindow(QString xslTemplate, QString filter, QString page,
                               const QList<QPair<int, QString>>& playlists, int activePlaylist,
                               const QStringList& searchPaths)
    : xslTemplate_(std::move(xslTemplate)), filter_(std::move(filter)), page_(std::move(page)) {
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    menus->addMenu(QStringLiteral("&Collection"))
        ->addAction(QStringLiteral("&Import music folder..."), this, [this] {
            const QString folder = QFileDialog::getExistingDirectory(
                this, QStringLiteral("Import music folder"),
                QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
            // A cancelled folder dialog or an import already running drops the request.
            if (folder.isEmpty() || progress_) return;
            // A range of 0 to 0 shows a busy bar until the first progress call sets a maximum.
            progress_ = new QProgressDialog(QStringLiteral("Reading the music folder..."),
                                            QStringLiteral("Cancel"), 0, 0, this);
            progress_->setWindowTitle(QStringLiteral("Import music folder"));
            // Zero makes the dialog appear at once instead of after the default delay.
            progress_->setMinimumDuration(0);
            // Cancel only signals. The dialog lives on until showImportFinished, and later
            // progress calls are ignored by the wasCanceled check.
            connect(progress_, &QProgressDialog::canceled, this, &ExplorerWindow::importCancelled);
            emit importRequested(folder);
        });
    layout->setMenuBar(menus);
    playlists_ = new QComboBox(this);
    // "(none)" carries -1, which becomes the emitted ID when it is chosen.
    playlists_->addItem(QStringLiteral("(none)"), -1);
    for (const auto& [id, title] : playlists) playlists_->addItem(title, id);
    // findData returns -1 for an unknown or absent active playlist, and std::max turns that into
    // "(none)".
    playlists_->setCurrentIndex(std::max(0, playlists_->findData(activePlaylist)));
    connect(playlists_, &QComboBox::currentIndexChanged, this,
            [this](int index) { emit playlistSelected(playlists_->itemData(index).toInt()); });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Active playlist:"), playlists_);
    layout->addLayout(form);

    browser_ = new QTextBrowser(this);
    // Without this the browser would follow links itself; here anchorClicked only reports them.
    browser_->setOpenLinks(false);
    browser_->setSearchPaths(searchPaths);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(linkText(url)); });
    layout->addWidget(browser_);
    reload();
    resize(800, 600);
}

ExplorerWindow::~ExplorerWindow() { QFile::remove(page_); }

void ExplorerWindow::showImportProgress(int done, int total, const QString& path) {
    // Ignores progress when no import of this window is running or after the user cancelled.
    if (!progress_ || progress_->wasCanceled()) return;
    // Sets the maximum before the value, so done stays within range and the busy bar becomes a
    // counted one.
    progress_->setMaximum(total);
    progress_->setValue(done);
    progress_->setLabelText(path);
}

void ExplorerWindow::showImportFinished(const QString& report) {
    // A finish report with no import pending, such as one started by another window, is not shown.
    if (!progress_) return;
    delete progress_;
    progress_ = nullptr;
    QMessageBox::information(this, QStringLiteral("Import music folder"), report);
}

// The window is named after its page's title, else after what it shows.
void ExplorerWindow::reload() {
    // clear() and reload() together make a page rewritten at the same path appear anew.
    browser_->clear();
    browser_->setSource(QUrl::fromLocalFile(page_));
    browser_->reload();
    // documentTitle comes from the loaded page, so it is read after the reload.
    const QString title = browser_->documentTitle().trimmed();
    // Falls back to the filter, and to the template name only when the filter is empty.
    setWindowTitle(QStringLiteral("CATraxx Explorer - ") + (!title.isEmpty()    ? title
                                                            : filter_.isEmpty() ? xslTemplate_
                                                                                : filter_));
}
