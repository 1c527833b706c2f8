// qor-tag [OPTIONS] FILE...: sets tag properties of audio files, or removes their tags, with
// the same code the player uses. Each property has an option of its own name
// (--TrackTitle "Song"); properties not named keep what the file holds. Prints what it did;
// on a failure prints the error text and exits with 1.

#include "audio/audio_file.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Pairs an option name with a pointer to the TAudioFile text member it sets, so one table drives
// both registering the options and copying their values.
struct Property {
    const char* name;
    QString TAudioFile::*member;
};

// Each option name equals its member's name; one entry added here gives both a --Name option and
// the assignment in saveOne.
constexpr Property Properties[] = {
    {"TrackTitle", &TAudioFile::TrackTitle},
    {"TrackArtist", &TAudioFile::TrackArtist},
    {"AlbumTitle", &TAudioFile::AlbumTitle},
    {"AlbumArtist", &TAudioFile::AlbumArtist},
    {"AlbumLabel", &TAudioFile::AlbumLabel},
    {"Genre", &TAudioFile::Genre},
    {"Released", &TAudioFile::Released},
    {"Composer", &TAudioFile::Composer},
    {"Lyricist", &TAudioFile::Lyricist},
    {"Conductor", &TAudioFile::Conductor},
    {"Orchestra", &TAudioFile::Orchestra},
    {"OriginalArtist", &TAudioFile::OriginalArtist},
    {"SubTitles", &TAudioFile::SubTitles},
    {"DiscNo", &TAudioFile::DiscNo},
    {"TrackNo", &TAudioFile::TrackNo},
    {"BPM", &TAudioFile::BPM},
    {"AlbumSort", &TAudioFile::AlbumSort},
    {"ArtistSort", &TAudioFile::ArtistSort},
    {"TitleSort", &TAudioFile::TitleSort},
    {"AlbumArtistSort", &TAudioFile::AlbumArtistSort},
    {"ComposerSort", &TAudioFile::ComposerSort},
    {"Compilation", &TAudioFile::Compilation},
    {"Comment", &TAudioFile::Comment},
    {"Lyrics", &TAudioFile::Lyrics},
    {"Vendor", &TAudioFile::Vendor},
    {"CommentDesc", &TAudioFile::CommentDesc},
};

// Appends the newline before conversion; the qPrintable buffer lives until the end of the full
// expression, so fputs reads valid bytes.
void print(std::FILE* to, const QString& text) { std::fputs(qPrintable(text + "\n"), to); }

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Sets the tag properties of audio files or removes their tags. Properties not named "
        "keep what the file holds; the cover is kept unless --cover or --no-cover is given.");
    parser.addHelpOption();
    for (const Property& p : Properties)
        parser.addOption({QString::fromLatin1(p.name), "Sets " + QString(p.name) + ".", "text"});
    parser.addOptions({
        {"cover", "Makes the picture in file the front cover.", "file"},
        {"no-cover", "Removes the front cover."},
        {"remove", "Removes the tag instead of saving one."},
        {"id3v24", "Writes ID3v2.4 where ID3v2 is written (otherwise ID3v2.3)."},
        {"latin1", "Writes ID3v2 texts in ISO-8859-1 instead of Unicode."},
        {"preserve", "Keeps fields outside the known set."},
        {"padding", "ID3v2 padding in bytes (1024).", "bytes"},
    });
    parser.addPositionalArgument("files", "Audio files.", "FILE...");
}

bool saveOne(const QCommandLineParser& parser, const QString& file) {
    TAudioFile audio;
    // The file is read first, so properties not named on the command line keep their current
    // values when SaveTag writes the tag back.
    if (!audio.ReadFromFile(file)) {
        print(stderr, file + ": " + audio.ErrorMsg);
        return false;
    }
    for (const Property& p : Properties)
        if (parser.isSet(p.name)) audio.*p.member = parser.value(p.name);
    // KeepImage is false only with --no-cover.
    audio.KeepImage = !parser.isSet("no-cover");
    // With only --no-cover, value("cover") is empty, so ImageFn becomes empty; with neither
    // option, ImageFn keeps what ReadFromFile left.
    if (parser.isSet("cover") || parser.isSet("no-cover")) audio.ImageFn = parser.value("cover");
    audio.WriteFormat = parser.isSet("id3v24");
    audio.WriteUnicode = !parser.isSet("latin1");
    audio.PreserveTags = parser.isSet("preserve");
    // toInt yields 0 for text that is not a number, so --padding abc asks for zero padding;
    // without the option ID3padSize is left unchanged.
    if (parser.isSet("padding")) audio.ID3padSize = parser.value("padding").toInt();
    if (!audio.SaveTag(file)) {
        print(stderr, file + ": " + audio.ErrorMsg);
        return false;
    }
    print(stdout, "Saved the tag of " + file);
    return true;
}

bool removeOne(const QString& file) {
    TAudioFile audio;
    if (!audio.RemoveTag(file)) {
        print(stderr, file + ": " + audio.ErrorMsg);
        return false;
    }
    print(stdout, "Removed the tag of " + file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    // showHelp prints the help and exits with status 2; it does not return.
    if (files.isEmpty()) parser.showHelp(2);
    bool allDone = true;
    for (const QString& file : files)
        allDone = (parser.isSet("remove") ? removeOne(file) : saveOne(parser, file)) && allDone;
    return allDone ? 0 : 1;
}
