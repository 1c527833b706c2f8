// qor-audioinfo FILE...: prints the summary of each audio file as one JSON object per line,
// as the player reads it. Exit code 0 when every file was read, 1 otherwise.

#include "audio/tag_item.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Identity and error fields are always written; when ok is false the object ends there, so a
// reader must check "Ok" before expecting any other key.
QJsonObject toJson(const TTagItem& t, bool ok) {
    QJsonObject o;
    o["Filename"] = t.Filename;
    o["Ok"] = ok;
    o["ErrorMsg1"] = t.ErrorMsg1;
    o["ErrorMsg2"] = t.ErrorMsg2;
    if (!ok) return o;
    // One table of key and field-pointer pairs lets a single loop copy every text field; adding a
    // text field to the output means adding one entry here.
    const std::pair<const char*, const QString*> texts[] = {{"AudioType", &t.AudioType},
                                                            {"FileSize", &t.FileSize},
                                                            {"Duration", &t.Duration},
                                                            {"Version", &t.Version},
                                                            {"PlayerVersion", &t.PlayerVersion},
                                                            {"Encoder", &t.Encoder},
                                                            {"BitRate", &t.BitRate},
                                                            {"Ratio", &t.Ratio},
                                                            {"SampleRate", &t.SampleRate},
                                                            {"ChannelMode", &t.ChannelMode},
                                                            {"TrackGain", &t.TrackGain},
                                                            {"TrackPeak", &t.TrackPeak},
                                                            {"AlbumGain", &t.AlbumGain},
                                                            {"AlbumPeak", &t.AlbumPeak},
                                                            {"TagSize", &t.TagSize},
                                                            {"TagType", &t.TagType},
                                                            {"NsTaglist", &t.NsTaglist},
                                                            {"TrackTitle", &t.TrackTitle},
                                                            {"TrackArtist", &t.TrackArtist},
                                                            {"AlbumTitle", &t.AlbumTitle},
                                                            {"AlbumArtist", &t.AlbumArtist},
                                                            {"AlbumLabel", &t.AlbumLabel},
                                                            {"Genre", &t.Genre},
                                                            {"Released", &t.Released},
                                                            {"Composer", &t.Composer},
                                                            {"Lyricist", &t.Lyricist},
                                                            {"Conductor", &t.Conductor},
                                                            {"Orchestra", &t.Orchestra},
                                                            {"OriginalArtist", &t.OriginalArtist},
                                                            {"SubTitles", &t.SubTitles},
                                                            {"DiscNo", &t.DiscNo},
                                                            {"TrackNo", &t.TrackNo},
                                                            {"BPM", &t.BPM},
                                                            {"AlbumSort", &t.AlbumSort},
                                                            {"ArtistSort", &t.ArtistSort},
                                                            {"TitleSort", &t.TitleSort},
                                                            {"AlbumArtistSort", &t.AlbumArtistSort},
                                                            {"ComposerSort", &t.ComposerSort},
                                                            {"Compilation", &t.Compilation},
                                                            {"Comment", &t.Comment},
                                                            {"CommentDesc", &t.CommentDesc},
                                                            {"Lyrics", &t.Lyrics},
                                                            {"ImageFn", &t.ImageFn},
                                                            {"ImageType", &t.ImageType},
                                                            {"ImageSize", &t.ImageSize},
                                                            {"TmpDir", &t.TmpDir}};
    // Each pointer targets a member of t, which outlives the loop, so dereferencing it copies the
    // current text under its key.
    for (const auto& [key, value] : texts) o[key] = *value;
    o["AudioType_num"] = t.AudioType_num;
    o["Duration_secs"] = t.Duration_secs;
    o["BitRate_num"] = t.BitRate_num;
    // The value is converted explicitly to double, the numeric type a QJsonValue stores, before it
    // goes into the object.
    o["ReplayGainT"] = double(t.ReplayGainT);
    o["ReplayGainA"] = double(t.ReplayGainA);
    o["ID3v2exist"] = t.ID3v2exist;
    o["APEexist"] = t.APEexist;
    o["NsTagsExist"] = t.NsTagsExist;
    o["ImageChanged"] = t.ImageChanged;
    o["WriteUnicode"] = t.WriteUnicode;
    o["WriteFormat"] = t.WriteFormat;
    o["PreserveTags"] = t.PreserveTags;
    o["KeepImage"] = t.KeepImage;
    return o;
}

}  // namespace

// Every argument after the program name is a file. With none, the usage text goes to stderr and
// the exit status is 2, which keeps a usage error apart from a read failure (1).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "Usage: qor-audioinfo FILE...\n");
        return 2;
    }
    bool allRead = true;
    for (const QString& file : files) {
        // A fresh item for each file keeps values from the previous file from leaking into this
        // one; Filename is what ReadAudioFileSummary reads from.
        TTagItem item;
        item.Filename = file;
        const bool ok = ReadAudioFileSummary(item);
        // Once any file fails, allRead stays false, but the loop still goes on, so every file gets
        // its own line.
        allRead = allRead && ok;
        // Compact output puts the whole object on one line with no trailing newline, hence the
        // separate fputc; the bytes are UTF-8.
        const QByteArray line = QJsonDocument(toJson(item, ok)).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    return allRead ? 0 : 1;
}
