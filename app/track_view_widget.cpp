/*
 * Shows the data server's pages in a web engine view and passes the user's clicks, hovers, form
 * sends, mouse presses and keys to TrackViewController. TrackViewPage accepts a main-frame load
 * only right after expectLoad(), and emits link clicks and form sends instead of following them.
 * LocalFilesOnly blocks every request that is not a local file, data or blob, and redirects
 * missing files below the base folder to the pictures folder. A page is read from its file, gets
 * the options' style put in, and is handed over with setHtml. Page counting renders a PDF with the
 * printer's layout, and printing uses the count it stores.
 */
#include "app/track_view_widget.h"

#include "data/data_module.h"
#include "options/program_options.h"

#include <algorithm>

#include <QAction>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

// Local files only: requests for other schemes are blocked. A file the page names below the
// base folder that is not there is looked for in the same place below the data server's
// temporary folder, where the pages' pictures ("img") are copied.
class LocalFilesOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setFolders(const QString& base, const QString& pictures) {
        base_ = base;
        pictures_ = pictures;
    }

    // Example: base "/srv/pages/", file "/srv/pages/img/a.jpg" missing: the request goes to
    // pictures_ followed by "img/a.jpg". A file that exists is loaded unchanged, and so is any
    // local file outside the base folder.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        // Pages may use inline data: and blob: resources, so these pass without a check.
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) return;
        if (!url.isLocalFile()) {
            info.block(true);
            return;
        }
        const QString file = url.toLocalFile();
        if (!base_.isEmpty() && file.startsWith(base_) && !QFileInfo::exists(file) &&
            !pictures_.isEmpty())
            info.redirect(QUrl::fromLocalFile(pictures_ + file.mid(base_.size())));
    }

private:
    QString base_;
    QString pictures_;
};

// The result lines of a form sent with GET: "name=value" per field, in the form's order.
QStringList formResults(const QUrl& url) {
    QStringList lines;
    // Example: "a=1&b=x+y%21" gives "a=1" and "b=x y!". Plus signs are turned into spaces before
    // decoding, so an escaped "%2B" stays a plus sign.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (QByteArray field : query.split('&'))
        if (!field.isEmpty()) lines.append(QUrl::fromPercentEncoding(field.replace('+', ' ')));
    return lines;
}

// The pages of a PDF document: its page objects.
int pdfPageCount(const QByteArray& pdf) {
    // The lookahead keeps "/Type /Pages" (the page tree) out of the count, while "/Type/Page" and
    // "/Type /Page " are counted.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int count = 0;
    for (auto match = page.globalMatch(QString::fromLatin1(pdf)); match.hasNext(); match.next())
        ++count;
    return count;
}

// Keeps only letters, digits, spaces, underscores and hyphens, so a font name cannot end the
// double-quoted CSS string it is put in.
QString cssFontName(const QString& name) {
    QString clean = name;
    clean.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9 _-]")));
    return clean;
}

// The options' fonts and colours as the page's defaults; a template can use the variables.
QString optionsStyle() {
    const auto& o = ProgramOptions;
    // A font size below 1 is written as 1pt. Colours are written as "#rrggbb" names.
    return QStringLiteral(
               "<style id=\"qor-view-options\">:root{--qor-font:\"%1\";--qor-fixed-font:\"%2\";"
               "--qor-font-size:%3pt;--qor-text:%4;--qor-background:%5;--qor-link:%6;"
               "--qor-link-active:%7}html{font-family:var(--qor-font),sans-serif;"
               "font-size:var(--qor-font-size);color:var(--qor-text);"
               "background:var(--qor-background)}pre,code,kbd,tt{font-family:"
               "var(--qor-fixed-font),monospace}a{color:var(--qor-link)}a:hover,a:active{"
               "color:var(--qor-link-active)}</style>")
        .arg(cssFontName(o.TrackViewFontNormalText), cssFontName(o.TrackViewFontPrefText))
        .arg(std::max(o.TrackViewFontSize, 1))
        .arg(o.TrackViewColorText.rgb().name(), o.TrackViewColorBackground.rgb().name(),
             o.TrackViewColorHyperlink.rgb().name(), o.TrackViewColorActiveHyper.rgb().name());
}

// The page with the options' style first in its head.
QString withOptionsStyle(const QString& page) {
    // The tag matched first in the text wins. In "<html><head>" the style goes right after <html>,
    // and a page with neither tag gets it at the very start.
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>|<html\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(page);
    const qsizetype at = match.hasMatch() ? match.capturedEnd() : 0;
    return page.left(at) + optionsStyle() + page.mid(at);
}

}  // namespace

// The view's page: navigations the view did not start are reported, never carried out.
class TrackViewPage : public QWebEnginePage {
    Q_OBJECT

public:
    // The profile has no storage name, so it keeps nothing on disk. It is a child of the same
    // parent as the page, which is why the widget's destructor deletes the page first.
    explicit TrackViewPage(QObject* parent)
        : QWebEnginePage(new QWebEngineProfile(parent), parent) {
        setUrlRequestInterceptor(&interceptor_);
        QWebEngineSettings* s = settings();
        // Pages cannot run scripts, reach remote URLs or show an error page of their own. Local
        // file links and pictures still load.
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    }

    // base must end with "/" so that the prefix checks here and in the interceptor cut a clean
    // relative name.
    void setFolders(const QString& base, const QString& pictures) {
        base_ = base;
        interceptor_.setFolders(base, pictures);
    }
    // The next main-frame load is the view's own.
    void expectLoad() { ownLoad_ = true; }

    // A link as the view reports it: the link schemes "CMD:" and "QOR:" as pages write
    // them, files below the base folder by their name there, escapes kept.
    QString linkSource(const QUrl& url) const {
        const QString text = QString::fromLatin1(url.toEncoded());
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("cmd") || scheme == QLatin1String("qor"))
            return scheme.toUpper() + text.mid(scheme.size());
        const QString base = QString::fromLatin1(QUrl::fromLocalFile(base_).toEncoded());
        if (url.isLocalFile() && !base_.isEmpty() && text.startsWith(base))
            return text.mid(base.size());
        return text;
    }

signals:
    void linkClicked(const QString& SRC);
    void formSubmitted(const QString& action, const QStringList& results);

protected:
    // Every link click and form send is refused after its signal is emitted. A main-frame load is
    // accepted once per expectLoad(), and any other navigation is refused.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked) {
            emit linkClicked(linkSource(url));
        } else if (type == NavigationTypeFormSubmitted) {
            // The action is the URL without its query, and the query becomes the result lines.
            emit formSubmitted(url.adjusted(QUrl::RemoveQuery).toString(), formResults(url));
        } else if (isMainFrame && ownLoad_) {
            ownLoad_ = false;
            return true;
        }
        return false;
    }

private:
    LocalFilesOnly interceptor_;
    QString base_;
    bool ownLoad_ = false;
};

namespace {

// The rating pop-up shows each rating's picture at its own size.
class PictureMenuStyle : public QProxyStyle {
public:
    explicit PictureMenuStyle(int iconSize) : iconSize_(iconSize) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return iconSize_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int iconSize_;
};

}  // namespace

// The printer is built at high resolution. It is kept for the widget's lifetime so that page
// counts and printing use the same page layout.
TrackViewWidget::TrackViewWidget(TrackViewController& controller, QWidget* parent)
    : QWebEngineView(parent), controller_(controller), printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("TrackView"));
    page_ = new TrackViewPage(this);
    setPage(page_);
    connect(page_, &TrackViewPage::linkClicked, &controller_,
            &TrackViewController::TrackViewHotSpotClick);
    // Leaving a link reports an empty string, which the controller shows as an empty status text.
    connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        controller_.TrackViewHotSpotCovered(url.isEmpty() ? QString()
                                                          : page_->linkSource(QUrl(url)));
    });
    connect(page_, &TrackViewPage::formSubmitted, this,
            [this](const QString& action, const QStringList& results) {
                // Sent forms arrive as GET URLs, so the encoding type and method passed on are
                // fixed and the target is empty.
                controller_.TrackViewFormSubmit(action, {},
                                                QStringLiteral("application/x-www-form-urlencoded"),
                                                QStringLiteral("get"), results);
            });
    // Only the view's own loads count: a link that was not followed ends a load of its own.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!loading_) return;
        loading_ = false;
        emit pageLoaded(ok);
    });
    connect(this, &QWebEngineView::printFinished, this, &TrackViewWidget::printed);
    connect(&controller_, &TrackViewController::ratingMenuChanged, this,
            &TrackViewWidget::buildRatingMenu);
    connect(&controller_, &TrackViewController::ratingMenuRequested, this,
            &TrackViewWidget::showRatingMenu);
    buildPopupMenu();
    RatingPopupMenu_ = new QMenu(this);
    // The controller is asked first so that CurrentRatingID is current before the items are
    // checked.
    connect(RatingPopupMenu_, &QMenu::aboutToShow, this, [this] {
        controller_.RatingPopupMenuPopup();
        for (QAction* item : RatingPopupMenu_->actions())
            item->setChecked(item->data().toInt() == controller_.CurrentRatingID);
    });
    connect(RatingPopupMenu_, &QMenu::triggered, this,
            [this](QAction* item) { controller_.RatingPopupClick(item->data().toInt()); });
    // From here the controller calls back into this widget through TrackViewSurface. The
    // destructor clears this again.
    controller_.setSurface(this);
}

TrackViewWidget::~TrackViewWidget() {
    controller_.setSurface(nullptr);
    // The page goes before its profile.
    delete page_;
}

void TrackViewWidget::buildPopupMenu() {
    TrackViewPopup_ = new QMenu(this);
    // Each action runs the controller's slot. Its shortcut is only shown in the menu, because the
    // keys themselves reach the controller through eventFilter.
    const auto item = [this](const QString& caption, const QKeySequence& keys, auto handler) {
        QAction* action = TrackViewPopup_->addAction(caption, &controller_, handler);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    mnuCopy_ = item(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                    &TrackViewController::mnuCopyClick);
    TrackViewPopup_->addSeparator();
    item(QStringLiteral("Edit track"), QKeySequence(Qt::CTRL | Qt::Key_E),
         &TrackViewController::mnuEditTrackClick);
    item(QStringLiteral("Print track information"), QKeySequence(Qt::CTRL | Qt::Key_P),
         &TrackViewController::mnuTrackViewPrintClick);
    TrackViewPopup_->addSeparator();
    item(QStringLiteral("Options"), QKeySequence(Qt::CTRL | Qt::Key_O),
         &TrackViewController::optionsRequested);
    TrackViewPopup_->addSeparator();
    item(QStringLiteral("Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R),
         &TrackViewController::mnuRefreshClick);
}

// Rebuilt whenever the controller reports new rating items. The icon size is the largest side of
// any picture, and at least 16. Example: pictures of 80×16 and 24×24 give 80, so each picture is
// shown at up to that size.
void TrackViewWidget::buildRatingMenu() {
    RatingPopupMenu_->clear();
    int iconSize = 16;
    for (const RatingMenuItem& rating : controller_.ratingItems()) {
        QAction* action = RatingPopupMenu_->addAction(rating.caption);
        action->setObjectName(QStringLiteral("Item%1").arg(rating.id));
        action->setData(rating.id);
        action->setCheckable(true);
        if (!rating.picture.isNull()) {
            action->setIcon(QIcon(QPixmap::fromImage(rating.picture)));
            iconSize = std::max({iconSize, rating.picture.width(), rating.picture.height()});
        }
    }
    auto* style = new PictureMenuStyle(iconSize);
    style->setParent(RatingPopupMenu_);
    RatingPopupMenu_->setStyle(style);
}

void TrackViewWidget::showRatingMenu(const QPoint& screenPoint) {
    RatingPopupMenu_->popup(screenPoint);
}

void TrackViewWidget::SetTrackViewOptions() {
    QWebEngineSettings* s = page_->settings();
    s->setFontFamily(QWebEngineSettings::StandardFont, ProgramOptions.TrackViewFontNormalText);
    s->setFontFamily(QWebEngineSettings::FixedFont, ProgramOptions.TrackViewFontPrefText);
    page_->setBackgroundColor(ProgramOptions.TrackViewColorBackground.rgb());
    // After clearPage no file is set, so nothing is loaded again.
    if (!pageFile_.isEmpty()) showPageText();
}

void TrackViewWidget::loadPage(const QString& fileName, const QString& baseFolder) {
    pageFile_ = fileName;
    // Example: "/music/pages" becomes "/music/pages/", so the page and the interceptor get the
    // same prefix.
    baseFolder_ = baseFolder.endsWith(u'/') ? baseFolder : baseFolder + u'/';
    page_->setFolders(baseFolder_, APPinformation.TmpServerDir);
    showPageText();
}

void TrackViewWidget::showPageText() {
    QFile file(pageFile_);
    // An unreadable file gives an empty page, which is still loaded with the options' style.
    const QString page =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // Both flags are set before setHtml so that the navigation it starts is accepted and its
    // loadFinished is reported as pageLoaded.
    page_->expectLoad();
    loading_ = true;
    setHtml(withOptionsStyle(page), QUrl::fromLocalFile(baseFolder_));
}

void TrackViewWidget::clearPage() {
    pageFile_.clear();
    page_->expectLoad();
    loading_ = true;
    setHtml(QString());
}

QString TrackViewWidget::selectedText() const { return page_->selectedText(); }

void TrackViewWidget::countPages(std::function<void(int)> done) {
    // The PDF is rendered with the printer's layout so the count matches what printPages will
    // print. The QPointer drops the result if the widget is destroyed before the callback runs.
    page_->printToPdf(
        [view = QPointer<TrackViewWidget>(this), done](const QByteArray& pdf) {
            TrackViewWidget* shown = view.data();
            if (shown == nullptr) return;
            shown->pages_ = pdfPageCount(pdf);
            done(shown->pages_);
        },
        printer_.pageLayout());
}

// "To the last page" (9999) is the whole page: the web engine prints no page beyond the last.
void TrackViewWidget::printPages(int from, int to) {
    // Example: with pages_ 3, the range 1–9999 prints all pages, while 2–3 sets that range. An
    // unknown count (0) with from 1 always prints all pages.
    const bool whole = from <= 1 && (pages_ == 0 || to >= pages_);
    printer_.setPrintRange(whole ? QPrinter::AllPages : QPrinter::PageRange);
    if (!whole) printer_.setFromTo(from, to);
    print(&printer_);
}

void TrackViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Copy is enabled only while the page has a selection.
    mnuCopy_->setEnabled(page_->hasSelection());
    TrackViewPopup_->popup(event->globalPos());
}

// The web view draws and takes input in a child widget: its mouse presses and keys come here.
bool TrackViewWidget::event(QEvent* event) {
    // Each widget child added later also gets this filter, so the filter follows whatever child
    // the engine creates.
    if (event->type() == QEvent::ChildAdded)
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    return QWebEngineView::event(event);
}

bool TrackViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        controller_.TrackViewMouseDown(
            static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key the controller handled is consumed. Mouse presses are only reported and still go
        // on to the page.
        if (controller_.TrackViewKeyDown(key->key(), key->modifiers())) return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

#include "track_view_widget.moc"
