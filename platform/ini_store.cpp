#include "platform/ini_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace platform {
namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniStore::IniStore(QString fileName, bool createWhenMissing) : fileName_(std::move(fileName)) {
    sections_.append(Section{});
    load();
    if (createWhenMissing && !QFileInfo::exists(fileName_)) save();
}

void IniStore::load() {
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    Section* current = &sections_.first();
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        auto found = std::find_if(current->entries.begin(), current->entries.end(),
                                  [&](const Entry& e) { return sameName(e.key, key); });
        if (found != current->entries.end())
            found->value = value;
        else
            current->entries.append(Entry{key, value});
    }
}

bool IniStore::save() const {
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&file);
    for (const Section& section : sections_) {
        if (!section.name.isEmpty()) out << '[' << section.name << "]\n";
        for (const Entry& entry : section.entries) out << entry.key << '=' << entry.value << '\n';
        if (!section.entries.isEmpty() || !section.name.isEmpty()) out << '\n';
    }
    out.flush();
    return file.commit();
}

const IniStore::Section* IniStore::findSection(const QString& name) const {
    for (const Section& section : sections_)
        if (sameName(section.name, name)) return &section;
    return nullptr;
}

IniStore::Section& IniStore::sectionFor(const QString& name) {
    for (Section& section : sections_)
        if (sameName(section.name, name)) return section;
    sections_.append(Section{name, {}});
    return sections_.last();
}

const IniStore::Entry* IniStore::findEntry(const QString& section, const QString& key) const {
    const Section* found = findSection(section);
    if (!found) return nullptr;
    for (const Entry& entry : found->entries)
        if (sameName(entry.key, key)) return &entry;
    return nullptr;
}

bool IniStore::valueExists(const QString& section, const QString& key) const {
    return findEntry(section, key) != nullptr;
}

QString IniStore::readString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    const Entry* entry = findEntry(section, key);
    return entry ? entry->value : defaultValue;
}

bool IniStore::readBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString text = readString(section, key).trimmed();
    if (sameName(text, QStringLiteral("true"))) return true;
    if (sameName(text, QStringLiteral("false"))) return false;
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

int IniStore::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniStore::writeString(const QString& section, const QString& key, const QString& value) {
    Section& target = sectionFor(section);
    auto found = std::find_if(target.entries.begin(), target.entries.end(),
                              [&](const Entry& e) { return sameName(e.key, key); });
    if (found != target.entries.end())
        *found = Entry{key, value};
    else
        target.entries.append(Entry{key, value});
    return save();
}

bool IniStore::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniStore::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniStore::deleteKey(const QString& section, const QString& key) {
    for (Section& target : sections_)
        if (sameName(target.name, section))
            target.entries.removeIf([&](const Entry& e) { return sameName(e.key, key); });
    return save();
}

bool IniStore::eraseSection(const QString& section) {
    if (section.isEmpty())
        sections_.first().entries.clear();
    else
        sections_.removeIf([&](const Section& s) { return sameName(s.name, section); });
    return save();
}

QStringList IniStore::sectionNames() const {
    QStringList names;
    for (const Section& section : sections_)
        if (!section.name.isEmpty()) names.append(section.name);
    return names;
}

QStringList IniStore::keyNames(const QString& section) const {
    QStringList names;
    if (const Section* found = findSection(section))
        for (const Entry& entry : found->entries) names.append(entry.key);
    return names;
}

}  // namespace platform
