#include "dataserver/explorer_window.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

ExplorerWindow::ExplorerWindow(QString xslTemplate, QString filter, QString page,
                               const QList<QPair<int, QString>>& playlists, int activePlaylist,
                               const QStringList& searchPaths)
    : xslTemplate_(std::move(xslTemplate)), filter_(std::move(filter)), page_(std::move(page)) {
    setWindowTitle(QStringLiteral("CATraxx Explorer - ") +
                   (filter_.isEmpty() ? xslTemplate_ : filter_));
    auto* layout = new QVBoxLayout(this);
    playlists_ = new QComboBox(this);
    playlists_->addItem(QStringLiteral("(none)"), -1);
    for (const auto& [id, title] : playlists) playlists_->addItem(title, id);
    playlists_->setCurrentIndex(std::max(0, playlists_->findData(activePlaylist)));
    connect(playlists_, &QComboBox::currentIndexChanged, this,
            [this](int index) { emit playlistSelected(playlists_->itemData(index).toInt()); });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Active playlist:"), playlists_);
    layout->addLayout(form);

    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(false);
    browser_->setSearchPaths(searchPaths);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(url.toString(QUrl::FullyDecoded)); });
    layout->addWidget(browser_);
    reload();
    resize(800, 600);
}

ExplorerWindow::~ExplorerWindow() { QFile::remove(page_); }

void ExplorerWindow::reload() {
    browser_->clear();
    browser_->setSource(QUrl::fromLocalFile(page_));
    browser_->reload();
}
