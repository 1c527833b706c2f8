/*
 * Turns an AudioInformation into the ordered rows of the audio information window. A RowList
 * collects the rows and drops empty values, except for non-standard tags; section headers and the
 * cover carry their own kinds. The technical rows come first, then the standard tag section, the
 * cover, the non-standard section when flagged, and the problem text last. The file also formats
 * gain factors and maps format codes to icon names.
 */
#include "app/audio_info_rows.h"

#include <array>

#include <QLocale>

namespace {

class RowList {
public:
    void add(const QString& name, const QString& value) {
        // The emptiness check runs before trimming, so a value made only of spaces still produces
        // a row, with empty text.
        if (!value.isEmpty()) addAlways(name, value);
    }
    void addAlways(const QString& name, const QString& value) {
        // Only the value is trimmed; callers trim names where they need it.
        rows_.append({name, value.trimmed()});
    }
    void section(const QString& caption) {
        // A section header keeps its caption in value and leaves name empty.
        rows_.append({QString(), caption, AudioInfoRow::Kind::Section});
    }
    void cover(const QString& value) {
        rows_.append({QStringLiteral("CoverArt"), value, AudioInfoRow::Kind::Cover});
    }
    // Moves the list out and leaves rows_ in a moved-from state.
    QList<AudioInfoRow> take() { return std::move(rows_); }

private:
    QList<AudioInfoRow> rows_;
};

QString tagSizeText(const AudioInformation& info) {
    // TagSize "2 KB" with TagType "T" and both flags set gives "2 KB (T + APEv2)"; with APE alone,
    // TagType is not shown.
    if (info.ID3v2Exists && info.APEexists)
        return info.TagSize + QStringLiteral(" (") + info.TagType + QStringLiteral(" + APEv2)");
    if (info.ID3v2Exists) return info.TagSize + QStringLiteral(" (") + info.TagType + u')';
    if (info.APEexists) return info.TagSize + QStringLiteral(" (APEv2)");
    // When neither flag is set, TagType appears only if it has text.
    if (info.TagType.isEmpty()) return info.TagSize;
    return info.TagSize + QStringLiteral(" (") + info.TagType + u')';
}

QString gainText(const QString& gain, const QString& peak, float factor) {
    return gain + QStringLiteral(" (Peak ") + peak + QStringLiteral(") (Gain ") +
           GainFactorText(factor) + u')';
}

// A number with the thousands separated, as the user's locale writes it.
QString groupedNumber(qint64 value) {
    QLocale locale = QLocale::system();
    // Clearing OmitGroupSeparator forces separators, so 123456 shows as "123,456" in an English
    // locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

void addTechnicalRows(RowList& rows, const AudioInformation& info) {
    rows.add(QStringLiteral("AudioType"), info.AudioTypeF);
    // The file size row appears only when the format text is present.
    if (!info.AudioTypeF.isEmpty()) rows.add(QStringLiteral("Filesize"), info.FileSize);
    rows.add(QStringLiteral("Duration"), info.Duration);
    rows.add(QStringLiteral("Version"), info.Version);
    rows.add(QStringLiteral("Encoder"), info.Encoder);
    rows.add(QStringLiteral("Encoded by"), info.EncodedBy);
    rows.add(QStringLiteral("Bitrate"), info.Bitrate);
    rows.add(QStringLiteral("Compression"), info.Ratio);
    rows.add(QStringLiteral("Samplerate"), info.SampleRate);
    rows.add(QStringLiteral("Channelmode"), info.ChannelMode);
    // The tag row is skipped whenever TagSize is empty, even if a tag flag is set.
    if (!info.TagSize.isEmpty()) rows.add(QStringLiteral("Tagsize"), tagSizeText(info));
    if (!info.TrackGain.isEmpty())
        rows.add(QStringLiteral("TrackGain"), gainText(info.TrackGain, info.TrackPeak, info.GainT));
    if (!info.AlbumGain.isEmpty())
        rows.add(QStringLiteral("AlbumGain"), gainText(info.AlbumGain, info.AlbumPeak, info.GainA));
}

void addTagRows(RowList& rows, const AudioInformation& info) {
    const std::pair<const char*, const QString*> tags[] = {
        {"TrackTitle", &info.TrackTitle},    {"TrackArtist", &info.TrackArtist},
        {"AlbumTitle", &info.AlbumTitle},    {"AlbumArtist", &info.AlbumArtist},
        {"AlbumLabel", &info.AlbumLabel},    {"Genre", &info.Genre},
        {"Released", &info.Released},        {"Composer", &info.Composer},
        {"Lyricist", &info.Lyricist},        {"Conductor", &info.Conductor},
        {"Orchestra", &info.Orchestra},      {"OriginalArtist", &info.OriginalArtist},
        {"Subtitle", &info.SubTitles},       {"DiscNo", &info.DiscNo},
        {"TrackNo", &info.TrackNo},          {"BPM", &info.BPM},
        {"AlbumSort", &info.AlbumSort},      {"ArtistSort", &info.ArtistSort},
        {"TitleSort", &info.TitleSort},      {"AlbumArtistSort", &info.AlbumArtistSort},
        {"ComposerSort", &info.ComposerSort}};
    // Rows follow this table's order, each only when its value is non-empty.
    for (const auto& [name, value] : tags) rows.add(QString::fromLatin1(name), *value);
    // Only "1" reads as Yes; any other non-empty value reads as No.
    if (!info.Compilation.isEmpty())
        rows.add(QStringLiteral("Compilation"), info.Compilation == QLatin1String("1")
                                                    ? QStringLiteral("Yes")
                                                    : QStringLiteral("No"));
    rows.add(QStringLiteral("Comment"), info.Comment);
    rows.add(QStringLiteral("CommentDesc"), info.CommentDesc);
    rows.add(QStringLiteral("Lyrics"), info.Lyrics);
}

// "name=value;name=value": the name up to the first "=", the value up to the next one.
void addNonStandardRows(RowList& rows, const QString& list) {
    for (const QString& item : list.split(u';', Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops truly empty items; this check also drops items made only of
        // whitespace, as in "a=1; ;b=2".
        if (item.trimmed().isEmpty()) continue;
        const QStringList parts = item.split(u'=');
        // Rows are added even with an empty value: "a=b=c" gives name "a" and value "b", and a
        // bare "a" gives an empty value.
        rows.addAlways(parts.value(0).trimmed(), parts.value(1));
    }
}

}  // namespace

QList<AudioInfoRow> AudioInfoRows(const AudioInformation& info) {
    RowList rows;
    addTechnicalRows(rows, info);
    rows.section(QStringLiteral("Standard Tags"));
    addTagRows(rows, info);
    // ImageType "JPEG" with 45678 bytes gives "JPEG (45,678 bytes)" in an English locale.
    if (!info.ImageFn.isEmpty())
        rows.cover(info.ImageType + QStringLiteral(" (") + groupedNumber(info.ImageSize) +
                   QStringLiteral(" bytes)"));
    if (info.NsTagsExist) {
        rows.section(QStringLiteral("Non Standard Tags"));
        addNonStandardRows(rows, info.NsTagList);
    }
    rows.add(QStringLiteral("Problem with audiofile"), info.ErrorMsg);
    return rows.take();
}

QString GainFactorText(float factor) {
    // Format 'g' with precision 1 keeps one significant digit: 0.63 becomes 0.6 and 1.26 becomes
    // 1. The result is then printed with six decimals.
    const double rounded = QString::number(double(factor), 'g', 1).toDouble();
    return QLocale::system().toString(rounded, 'f', 6);
}

QString AudioIconName(int audioType) {
    static const std::array<const char*, 12> icons = {"",        "mp3.gif", "wma.gif", "ape.gif",
                                                      "fla.gif", "wav.gif", "ogg.gif", "mpc.gif",
                                                      "aac.gif", "m4a.gif", "tta.gif", "wv.gif"};
    // Codes outside 0..11 give empty text, the same as code 0.
    if (audioType < 0 || audioType >= int(icons.size())) return {};
    return QString::fromLatin1(icons[size_t(audioType)]);
}
