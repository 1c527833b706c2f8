#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// What the copy and burn windows take from one playlist entry.
struct ExportEntry {
    QString Filename;  // full path of the audio file
    QString Title;
    QString Artist;
    QString Album;
    qint32 Seconds = 0;
    QString TimeText;  // as the playlist shows it
};

// One row of the file list: the planned target name (without extension) and the entry's
// details, in the order of the list's columns.
struct ExportRow {
    QString TargetName;
    QString TimeText;
    qint64 Size = 0;
    QString Filename;
    QString Title;
    QString Artist;
    QString Album;
    qint32 Length = 0;
};

// The mask language: "%1" title, "%2" artist, "%3" album, "%4" position (at least two
// digits), replaced in that order, each on the result of the one before; then the nine
// characters no file name may hold are removed.
QString MakeTargetName(const QString& mask, const ExportRow& row, int position);
// The file name's extension from its last ".", with the dot; empty when there is none.
QString FileExtension(const QString& fileName);
// Byte counts as the lists show them: digits grouped in thousands.
QString FormatByteCount(qint64 bytes);
// A name on disc and its extension cut so that together they stay below 100 characters and
// within the 255 bytes of a Rock Ridge name.
QString DiscFileName(const QString& targetName, const QString& extension);
// Makes every name of names unique, compared without regard to case (a FAT stick or a
// Joliet reader would merge the others): a later duplicate gets " (2)", " (3)", ... before
// its extension.
QStringList UniqueFileNames(const QStringList& names);

// The information "Playlist is empty", shown when there is nothing to copy or delete.
void ShowPlaylistIsEmpty();

// The file list of the copy and burn windows (the list "PLX"): eight columns, the first
// three shown, with the totals of file count, size and playing time.
class ExportFileList : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        TargetColumn,
        TimeColumn,
        SizeColumn,
        FilenameColumn,
        TitleColumn,
        ArtistColumn,
        AlbumColumn,
        LengthColumn,
        ColumnCount
    };

    // firstCaption: the first column's caption, which differs between the two windows.
    explicit ExportFileList(QString firstCaption, QObject* parent = nullptr);

    // Fills the list from entries in their order with names from mask, and the totals.
    void BuildList(const QList<ExportEntry>& entries, const QString& mask);
    // Makes every target name again from mask, numbering the rows by their current order.
    void RebuildList(const QString& mask);
    // Removes the rows given (in any order) and takes them off the totals. Answers false,
    // after the message, when there is nothing to remove.
    bool DeleteRows(QList<int> rows);

    const QList<ExportRow>& rows() const { return rows_; }
    qint32 FileCount() const { return fileCount_; }
    qint64 TotalSize() const { return totalSize_; }
    qint32 TotalSeconds() const { return totalSeconds_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The totals changed.
    void totalsChanged();

private:
    QString firstCaption_;
    QList<ExportRow> rows_;
    qint32 fileCount_ = 0;
    qint64 totalSize_ = 0;
    qint32 totalSeconds_ = 0;
};
