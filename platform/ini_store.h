#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

namespace platform {

// The two flags of a font's style as the settings keep them: the Boolean keys
// "FontStyleBold" and "FontStyleItalic" of one section.
struct FontStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// A colour as the settings keep it: a 32-bit colour code, 0x00BBGGRR for a plain colour and
// 0xFF0000nn for the desktop colour number nn. Its text is the name of a colour constant
// ("clWindow", "clMaroon") or "$" and eight hexadecimal digits ("$00ABFAFC"). The desktop
// colours ("clWindow", "clBtnFace", ...) stand for fixed RGB values of our own.
class IniColor {
public:
    constexpr IniColor() = default;
    constexpr explicit IniColor(quint32 code) : code_(code) {}

    // A colour-constant name (any case), "$" or "0x" with hexadecimal digits, or a decimal
    // number; nothing when the text is none of these or names no colour.
    static std::optional<IniColor> fromText(const QString& text);
    // Inline, as rgb(): a program that never converts colours does not load Qt Gui for them.
    static IniColor fromRgb(const QColor& color) {
        return IniColor(quint32(color.red()) | quint32(color.green()) << 8 |
                        quint32(color.blue()) << 16);
    }

    quint32 code() const { return code_; }
    // The constant's name when the code has one, else "$00BBGGRR".
    QString toText() const;
    QColor rgb() const { return QColor::fromRgb(argb()); }
    // The colour as 0xAARRGGBB, opaque.
    QRgb argb() const;

    friend bool operator==(const IniColor&, const IniColor&) = default;

private:
    quint32 code_ = 0;
};

// One settings key of the user's, kept as an INI file under the XDG config folder.
// Values before the first section header are the key's root values (section ""). A section
// named "Name\Sub" is a subkey of section "Name". Sections and keys are found without
// regard to case; a key is written in the caller's spelling, a section keeps the one it was
// made with.
//
// Every change goes to the file at once, under a lock on the file's folder: the file is read
// again, the change is applied to what it holds now and the result is written to a new
// file that is renamed over the old one. So a crash never leaves a half-written store, and
// two programs writing the same store do not lose each other's values. Changes that alter
// nothing leave the file alone, as does opening and reading: a file that is not valid INI
// text yields what can be read from it (defaults for the rest) and is rewritten only when
// a value is written.
//
// Value encodings: Booleans are written "1"/"0" and read as integers; integers are decimal
// (a value "dword:0000000e" placed by hand reads as 14); dates are the day number since
// 30 December 1899 with the time of day as fraction; colours as IniColor's text; font styles
// as two Boolean keys. A value with leading or trailing blanks, line breaks or enclosing
// quotation marks is written in quotation marks with backslash escapes.
//
// A store with an empty file name lives in memory only. Not thread-safe: one store object
// belongs to one thread.
class IniStore {
public:
    // Loads the file; when it is missing and createWhenMissing is set, creates it empty.
    explicit IniStore(QString fileName, bool createWhenMissing = true);

    const QString& fileName() const { return fileName_; }

    bool valueExists(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    // "True"/"False" are read too.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    IniColor readColor(const QString& section, const QString& key, IniColor defaultValue) const;
    QDateTime readDateTime(const QString& section, const QString& key,
                           const QDateTime& defaultValue) const;
    FontStyle readFontStyle(const QString& section, FontStyle defaultValue) const;

    // Each write returns false when the file could not be written; the value is kept in
    // memory all the same.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeColor(const QString& section, const QString& key, IniColor value);
    bool writeDateTime(const QString& section, const QString& key, const QDateTime& value);
    bool writeFontStyle(const QString& section, FontStyle value);
    // Both do nothing when the value or section is absent. EraseSection takes the section's
    // subkeys with it; erasing "" empties the root values.
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

    // Runs changes and writes their result as one file: under one lock, in one rename.
    // The writes inside return true; the batch returns whether the file was written.
    bool batch(const std::function<void()>& changes);

    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    // The store as INI text, as it is written to the file.
    QByteArray text() const;

    // The date encoding on its own, for showing a date as the store holds it.
    static QString dateTimeToText(const QDateTime& value);
    static std::optional<QDateTime> dateTimeFromText(const QString& text);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    struct Change {
        enum class Kind { Write, DeleteKey, EraseSection } kind;
        QString section;
        QString key;
        QString value;
    };

    static bool parse(const QString& fileName, QList<Section>& sections);
    static bool apply(QList<Section>& sections, const Change& change);
    bool change(Change change);
    bool flush();
    bool save() const;
    const Entry* findEntry(const QString& section, const QString& key) const;

    QString fileName_;
    QList<Section> sections_;  // sections_[0] holds the root values
    QList<Change> pending_;    // applied in memory, not yet in the file
    int batchDepth_ = 0;
};

}  // namespace platform
