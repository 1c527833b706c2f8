#pragma once

#include <QList>
#include <QString>

namespace platform {

// One settings key of the user's, kept as an INI file under the XDG config folder.
// Values before the first section header are the key's root values (section "").
// Sections and keys are found without regard to case and written in the caller's
// spelling. Every change is written at once: a new file renamed over the old one, so a
// crash never leaves a half-written store.
//
// Not thread-safe: one store belongs to the main thread.
class IniStore {
public:
    // Loads the file; when it is missing and createWhenMissing is set, creates it empty.
    explicit IniStore(QString fileName, bool createWhenMissing = true);

    const QString& fileName() const { return fileName_; }

    bool valueExists(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    // Booleans are written "1"/"0" and read as integers; "True"/"False" are read too.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Each write returns false when the file could not be written; the value is kept in
    // memory all the same.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void load();
    bool save() const;
    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    const Entry* findEntry(const QString& section, const QString& key) const;

    QString fileName_;
    QList<Section> sections_;  // sections_[0] holds the root values
};

}  // namespace platform
