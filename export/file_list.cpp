/*
 * Prepares the rows of an export: each playlist entry becomes a row whose target name comes from a
 * mask, while DiscFileName and UniqueFileNames keep names within disc limits and distinct.
 * ExportFileList serves the rows as a table model and keeps the file count, total size and total
 * seconds in step with them. BuildList resets everything, DeleteRows subtracts what it removes,
 * and RebuildList renames without touching the totals.
 */
#include "export/file_list.h"

#include "data/file_utils.h"
#include "data/messages.h"

#include <algorithm>

#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

const QString kContinue = QStringLiteral("Continue");
constexpr int kDiscNameLimit = 99;
constexpr int kDiscNameBytes = 255;

// Zero-padded to two digits: 3 gives "03", while 123 stays "123".
QString Position(int position) {
    return QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
}

}  // namespace

void ShowPlaylistIsEmpty() {
    ShowSMD(4, 0, kContinue, {}, QStringLiteral("Playlist is empty"), {});
}

// With mask "%4 - %1", title "Song" and position 3, the name is "03 - Song" before CleanFileName.
QString MakeTargetName(const QString& mask, const ExportRow& row, int position) {
    QString name = mask;
    name.replace(QStringLiteral("%1"), row.Title);
    name.replace(QStringLiteral("%2"), row.Artist);
    name.replace(QStringLiteral("%3"), row.Album);
    name.replace(QStringLiteral("%4"), Position(position));
    return CleanFileName(name, {});
}

QString FileExtension(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // Only the file name part is searched: "song.tar.gz" gives ".gz", a name with no dot gives an
    // empty string, and ".hidden" gives the whole name.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString FormatByteCount(qint64 bytes) { return QLocale::system().toString(bytes); }

QString DiscFileName(const QString& targetName, const QString& extension) {
    QString stem = targetName;
    // The limit counts characters: a 100-character stem with ".mp3" makes 104, so the stem is cut
    // to 95; an extension of 99 characters or more leaves the stem empty.
    if (stem.size() + extension.size() > kDiscNameLimit)
        stem.truncate(std::max<qsizetype>(0, kDiscNameLimit - extension.size()));
    // Rock Ridge names hold at most 255 bytes: wide characters shorten the name further.
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kDiscNameBytes) {
        stem.chop(1);
        // A high surrogate left at the end would be half a character, so it is removed too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + extension;
}

QStringList UniqueFileNames(const QStringList& names) {
    QSet<QString> taken;
    // taken holds every original name, case-folded, so all comparisons ignore case.
    for (const QString& name : names) taken.insert(name.toCaseFolded());
    QSet<QString> used;
    QStringList result;
    for (const QString& name : names) {
        const QString extension = FileExtension(name);
        const QString stem = name.left(name.size() - extension.size());
        QString unique = name;
        // A numbered name must not take the name another row has of its own either.
        for (int n = 2; used.contains(unique.toCaseFolded()) ||
                        (unique != name && taken.contains(unique.toCaseFolded()));
             ++n)
            unique = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        used.insert(unique.toCaseFolded());
        result.append(unique);
    }
    return result;
}

ExportFileList::ExportFileList(QString firstCaption, QObject* parent)
    : QAbstractTableModel(parent), firstCaption_(std::move(firstCaption)) {}

void ExportFileList::BuildList(const QList<ExportEntry>& entries, const QString& mask) {
    beginResetModel();
    rows_.clear();
    fileCount_ = 0;
    totalSize_ = 0;
    totalSeconds_ = 0;
    for (const ExportEntry& entry : entries) {
        // Length is the entry's seconds; Size and TargetName start empty and are set next.
        ExportRow row{{},          entry.TimeText, 0,           entry.Filename,
                      entry.Title, entry.Artist,   entry.Album, entry.Seconds};
        const QFileInfo file(entry.Filename);
        // A missing or non-regular file has size 0 but still counts in fileCount_.
        row.Size = file.isFile() ? file.size() : 0;
        // Positions are 1-based, in entry order.
        row.TargetName = MakeTargetName(mask, row, int(rows_.size()) + 1);
        totalSize_ += row.Size;
        ++fileCount_;
        totalSeconds_ += row.Length;
        rows_.append(row);
    }
    endResetModel();
    emit totalsChanged();
}

void ExportFileList::RebuildList(const QString& mask) {
    for (int n = 0; n < rows_.size(); ++n)
        rows_[n].TargetName = MakeTargetName(mask, rows_[n], n + 1);
    // Only the target column is reported as changed; an empty list emits nothing.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, TargetColumn), index(int(rows_.size()) - 1, TargetColumn));
}

bool ExportFileList::DeleteRows(QList<int> rows) {
    if (rows_.isEmpty()) {
        ShowPlaylistIsEmpty();
        return false;
    }
    if (rows.isEmpty()) {
        ShowSMD(4, 0, kContinue, {}, QStringLiteral("No track(s) has been selected"), {});
        return false;
    }
    // Removing from the highest index down keeps the indices still to remove valid; [1, 3, 1] is
    // handled as [3, 1].
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        // Indices outside the list are skipped, and the call still returns true.
        if (row < 0 || row >= rows_.size()) continue;
        beginRemoveRows({}, row, row);
        --fileCount_;
        totalSize_ -= rows_[row].Size;
        totalSeconds_ -= rows_[row].Length;
        rows_.removeAt(row);
        endRemoveRows();
    }
    emit totalsChanged();
    return true;
}

int ExportFileList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ExportFileList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExportFileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ExportRow& row = rows_.at(index.row());
    if (role == Qt::TextAlignmentRole &&
        (index.column() == TimeColumn || index.column() == SizeColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case TargetColumn: return row.TargetName;
        case TimeColumn: return row.TimeText;
        case SizeColumn: return FormatByteCount(row.Size);
        case FilenameColumn: return row.Filename;
        case TitleColumn: return row.Title;
        case ArtistColumn: return row.Artist;
        case AlbumColumn: return row.Album;
        // Length is returned as a number, not as text.
        case LengthColumn: return row.Length;
        default: return {};
    }
}

QVariant ExportFileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList captions{{},
                                      QStringLiteral("Time"),
                                      QStringLiteral("Size"),
                                      QStringLiteral("Filename"),
                                      QStringLiteral("Title"),
                                      QStringLiteral("Artist"),
                                      QStringLiteral("Album"),
                                      QStringLiteral("Length")};
    // The first caption is the one given at construction; sections past the list get no caption.
    if (section == TargetColumn) return firstCaption_;
    return section < captions.size() ? QVariant(captions.at(section)) : QVariant();
}
