/*
 * Keeps a settings key as an INI file and converts the values stored in it: colours, Booleans,
 * integers and dates. IniStore keeps the whole file in memory as sections of entries, with section
 * 0 holding the root values; every read is served from memory. Each write, delete or erase becomes
 * a Change, which is applied in memory at once and queued in pending_. flush() then takes the
 * folder lock, parses the file again, replays the queued changes over what it now holds and saves
 * the result through QSaveFile. batch() raises batchDepth_, so that the changes made inside it
 * share one flush.
 */
#include "platform/ini_store.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace platform {
namespace {

// How long a write waits for another program's write to the same store.
constexpr int kLockWaitMs = 10000;
constexpr qint64 kMsPerDay = 86400000;
constexpr quint32 kDesktopColor = 0xFF000000;
// Day numbers beyond these are no dates of the calendar the store can hold.
constexpr double kFirstDay = -693593.0;  // 1 January 0001
constexpr double kLastDay = 2958465.0;   // 31 December 9999

// An exclusive lock on the store's folder, held while a write reads, merges and renames.
// The system drops it when the holder ends, however it ends, so no lock is ever left over.
class FolderLock {
public:
    // A lock that cannot be taken within kLockWaitMs leaves fd_ at -1, as does a folder that
    // cannot be opened; callers must check locked() before writing.
    explicit FolderLock(const QString& fileName) {
        const QString folder = QFileInfo(fileName).absolutePath();
        QDir().mkpath(folder);
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const QDeadlineTimer deadline(kLockWaitMs);
        // The lock is tried without blocking and retried every millisecond, so the wait can end at
        // the deadline. Any error other than EWOULDBLOCK or EINTR gives up at once.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Section names, key names and colour names all compare without regard to case.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct NamedColor {
    const char* name;
    quint32 code;
    QRgb desktopRgb;  // the fixed value of a desktop colour; unused for plain ones
};

// Each code is unique in the table, so namedColor() finds at most one name. fromText() reads the
// names in table order.
const NamedColor kNamedColors[] = {
    {"clBlack", 0x000000, 0},
    {"clMaroon", 0x000080, 0},
    {"clGreen", 0x008000, 0},
    {"clOlive", 0x008080, 0},
    {"clNavy", 0x800000, 0},
    {"clPurple", 0x800080, 0},
    {"clTeal", 0x808000, 0},
    {"clGray", 0x808080, 0},
    {"clSilver", 0xC0C0C0, 0},
    {"clRed", 0x0000FF, 0},
    {"clLime", 0x00FF00, 0},
    {"clYellow", 0x00FFFF, 0},
    {"clBlue", 0xFF0000, 0},
    {"clFuchsia", 0xFF00FF, 0},
    {"clAqua", 0xFFFF00, 0},
    {"clWhite", 0xFFFFFF, 0},
    {"clMoneyGreen", 0xC0DCC0, 0},
    {"clSkyBlue", 0xF0CAA6, 0},
    {"clCream", 0xF0FBFF, 0},
    {"clMedGray", 0xA4A0A0, 0},
    {"clNone", 0x1FFFFFFF, 0xFFFFFF},
    {"clDefault", 0x20000000, 0xFFFFFF},
    {"clScrollBar", kDesktopColor | 0, 0xC8C8C8},
    {"clBackground", kDesktopColor | 1, 0x000000},
    {"clActiveCaption", kDesktopColor | 2, 0x99B4D1},
    {"clInactiveCaption", kDesktopColor | 3, 0xBFCDDB},
    {"clMenu", kDesktopColor | 4, 0xF0F0F0},
    {"clWindow", kDesktopColor | 5, 0xFFFFFF},
    {"clWindowFrame", kDesktopColor | 6, 0x646464},
    {"clMenuText", kDesktopColor | 7, 0x000000},
    {"clWindowText", kDesktopColor | 8, 0x000000},
    {"clCaptionText", kDesktopColor | 9, 0x000000},
    {"clActiveBorder", kDesktopColor | 10, 0xB4B4B4},
    {"clInactiveBorder", kDesktopColor | 11, 0xF4F7FC},
    {"clAppWorkSpace", kDesktopColor | 12, 0xABABAB},
    {"clHighlight", kDesktopColor | 13, 0x3399FF},
    {"clHighlightText", kDesktopColor | 14, 0xFFFFFF},
    {"clBtnFace", kDesktopColor | 15, 0xF0F0F0},
    {"clBtnShadow", kDesktopColor | 16, 0xA0A0A0},
    {"clGrayText", kDesktopColor | 17, 0x6D6D6D},
    {"clBtnText", kDesktopColor | 18, 0x000000},
    {"clInactiveCaptionText", kDesktopColor | 19, 0x434E54},
    {"clBtnHighlight", kDesktopColor | 20, 0xFFFFFF},
    {"cl3DDkShadow", kDesktopColor | 21, 0x696969},
    {"cl3DLight", kDesktopColor | 22, 0xE3E3E3},
    {"clInfoText", kDesktopColor | 23, 0x000000},
    {"clInfoBk", kDesktopColor | 24, 0xFFFFE1},
    {"clHotLight", kDesktopColor | 26, 0x0066CC},
    {"clGradientActiveCaption", kDesktopColor | 27, 0xB9D1EA},
    {"clGradientInactiveCaption", kDesktopColor | 28, 0xD7E4F2},
    {"clMenuHighlight", kDesktopColor | 29, 0x3399FF},
    {"clMenuBar", kDesktopColor | 30, 0xF0F0F0},
};

// A linear search, which returns null for any code the table does not list, such as kDesktopColor
// | 25.
const NamedColor* namedColor(quint32 code) {
    for (const NamedColor& named : kNamedColors)
        if (named.code == code) return &named;
    return nullptr;
}

// Accepts one to eight hexadecimal digits, so every accepted text fits a quint32 and "$" alone is
// refused.
bool isHexDigits(QStringView text) {
    if (text.isEmpty() || text.size() > 8) return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return false;
    return true;
}

// "$00ABFAFC", "0x00ABFAFC" and the decimal "11270908" all give 0xABFAFC.
std::optional<quint32> colorCode(const QString& text) {
    if (text.startsWith(u'$') || text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const QStringView digits = QStringView(text).mid(text.startsWith(u'$') ? 1 : 2);
        if (!isHexDigits(digits)) return std::nullopt;
        return digits.toUInt(nullptr, 16);
    }
    bool ok = false;
    // The decimal text is read as a signed int and its bits are kept: -16777211 becomes
    // 0xFF000005, which is clWindow.
    const int value = text.toInt(&ok);  // negative for the desktop colours
    return ok ? std::optional<quint32>(quint32(value)) : std::nullopt;
}

// The quoted form keeps what a plain INI line would lose: blanks at either end, line breaks,
// and quotation marks that enclose the whole value.
bool needsQuotes(const QString& value) {
    if (value != value.trimmed()) return true;
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) return true;
    // Any control character below 0x20 forces quotes, but encodeValue escapes only \n, \r and \t;
    // the others are written inside the quotes as they are.
    return std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// Backslashes and quotation marks are escaped only inside the quoted form; a value that needs no
// quotes is written unchanged.
QString encodeValue(const QString& value) {
    if (!needsQuotes(value)) return value;
    QString quoted(u'"');
    for (QChar c : value) {
        switch (c.unicode()) {
            case '\\': quoted += QStringLiteral("\\\\"); break;
            case '"': quoted += QStringLiteral("\\\""); break;
            case '\n': quoted += QStringLiteral("\\n"); break;
            case '\r': quoted += QStringLiteral("\\r"); break;
            case '\t': quoted += QStringLiteral("\\t"); break;
            default: quoted += c;
        }
    }
    return quoted + u'"';
}

// The value is trimmed first, so blanks around a quoted value on the line are dropped. An unquoted
// value keeps its inner text as written.
QString decodeValue(const QString& raw) {
    const QString value = raw.trimmed();
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) return value;
    QString plain;
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size() - 1) {
            c = value[++i];
            if (c == u'n')
                c = u'\n';
            else if (c == u'r')
                c = u'\r';
            else if (c == u't')
                c = u'\t';
        }
        plain += c;
    }
    return plain;
}

std::optional<int> integerFromText(const QString& text) {
    bool ok = false;
    // The hexadecimal digits are cast to int, so "dword:ffffffff" reads as -1 and "dword:0000000e"
    // as 14.
    if (text.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        const QStringView digits = QStringView(text).mid(6);
        if (!isHexDigits(digits)) return std::nullopt;
        return int(digits.toUInt(&ok, 16));
    }
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

const QString kBoldKey = QStringLiteral("FontStyleBold");
const QString kItalicKey = QStringLiteral("FontStyleItalic");

}  // namespace

// --- IniColor ---------------------------------------------------------------------------

std::optional<IniColor> IniColor::fromText(const QString& text) {
    const QString trimmed = text.trimmed();
    for (const NamedColor& named : kNamedColors)
        if (sameName(trimmed, QLatin1StringView(named.name))) return IniColor(named.code);
    const std::optional<quint32> code = colorCode(trimmed);
    // A code with any bit of its top byte set is accepted only when the table names it.
    // "$FF000005" passes because it is clWindow, while "$FF000019" is refused.
    if (!code || ((*code & 0xFF000000) != 0 && !namedColor(*code))) return std::nullopt;
    return IniColor(*code);
}

QString IniColor::toText() const {
    if (const NamedColor* named = namedColor(code_)) return QLatin1StringView(named->name);
    // Codes without a name are written as eight upper-case digits, so 0xABFAFC becomes
    // "$00ABFAFC".
    return u'$' + QStringLiteral("%1").arg(code_, 8, 16, QLatin1Char('0')).toUpper();
}

QRgb IniColor::argb() const {
    // A code with its top byte set has no RGB of its own: it takes the table's fixed value, or
    // black when the table does not list it.
    if ((code_ & 0xFF000000) != 0) {
        const NamedColor* named = namedColor(code_);
        return named ? named->desktopRgb : qRgb(0, 0, 0);
    }
    // The code is 0x00BBGGRR, so clMaroon (0x000080) gives red 0x80 with green and blue at 0.
    return qRgb(int(code_ & 0xFF), int(code_ >> 8 & 0xFF), int(code_ >> 16 & 0xFF));
}

// --- IniStore: file ---------------------------------------------------------------------

IniStore::IniStore(QString fileName, bool createWhenMissing) : fileName_(std::move(fileName)) {
    // The root section is added before anything else, so sections_ is never empty and
    // sections_.first() always refers to the root values.
    sections_.append(Section{});
    if (fileName_.isEmpty()) return;
    // A file that cannot be opened leaves only the empty root section.
    parse(fileName_, sections_);
    if (createWhenMissing && !QFileInfo::exists(fileName_)) {
        const FolderLock lock(fileName_);
        // The check for existence is repeated under the lock, so a file that another program
        // created in the meantime is not overwritten.
        if (lock.locked() && !QFileInfo::exists(fileName_)) save();
    }
}

// Reads what can be read: lines that are no section header and no "key=value" are passed
// over, and so are the values under a broken header, which belong to no known section.
bool IniStore::parse(const QString& fileName, QList<Section>& sections) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // The list is reset only after the open succeeds, so a failed read leaves the caller's list as
    // it was.
    sections = {Section{}};
    QTextStream in(&file);
    Section* current = &sections.first();
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // A header without ']' clears current, so every line up to the next valid header is
            // dropped.
            current = nullptr;
            if (!line.endsWith(u']')) continue;
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section that appears twice, in any case, is merged into the first one and keeps
            // that first spelling.
            for (Section& section : sections)
                if (sameName(section.name, name)) current = &section;
            if (!current) current = &sections.emplace_back(Section{name, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line starting with '=' has no key and is skipped, as is a line without '='.
        if (!current || equals <= 0) continue;
        const Entry entry{line.left(equals).trimmed(), decodeValue(line.mid(equals + 1))};
        auto found = std::find_if(current->entries.begin(), current->entries.end(),
                                  [&](const Entry& e) { return sameName(e.key, entry.key); });
        // For a repeated key, the later value and spelling win, and the entry stays where the key
        // first appeared.
        if (found != current->entries.end())
            *found = entry;
        else
            current->entries.append(entry);
    }
    return true;
}

QByteArray IniStore::text() const {
    QByteArray text;
    for (const Section& section : sections_) {
        if (!section.name.isEmpty()) text += '[' + section.name.toUtf8() + "]\n";
        for (const Entry& entry : section.entries)
            text += entry.key.toUtf8() + '=' + encodeValue(entry.value).toUtf8() + '\n';
        // A blank line follows every section that has a name or entries, so an empty root section
        // writes nothing at all.
        if (!section.entries.isEmpty() || !section.name.isEmpty()) text += '\n';
    }
    return text;
}

bool IniStore::save() const {
    QSaveFile file(fileName_);
    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failure
    // leaves the old file whole.
    return file.open(QIODevice::WriteOnly) && file.write(text()) >= 0 && file.commit();
}

bool IniStore::change(Change change) {
    // The change is applied in memory first, so reads see it even when the file write fails.
    // Inside a batch the write returns true.
    apply(sections_, change);
    pending_.append(std::move(change));
    return batchDepth_ > 0 || flush();
}

bool IniStore::flush() {
    // The pending changes are taken out before the lock is tried, so when the lock or the read
    // fails they remain only in memory and later flushes do not carry them.
    const QList<Change> changes = std::exchange(pending_, {});
    if (fileName_.isEmpty()) return true;
    const FolderLock lock(fileName_);
    if (!lock.locked()) return false;
    // What another program wrote since we last looked is kept; ours goes on top.
    const bool exists = QFileInfo::exists(fileName_);
    QList<Section> current{Section{}};
    // A missing file is not a failure: the changes are replayed over an empty root. Because
    // changed starts true in that case, the file gets created.
    if (!parse(fileName_, current) && exists) return false;
    bool changed = !exists;
    for (const Change& change : changes) changed = apply(current, change) || changed;
    // The merged state replaces memory, so values another program wrote since the last read now
    // become visible to reads.
    sections_ = std::move(current);
    // When no change alters the file, the file is not rewritten and the flush counts as a success.
    return !changed || save();
}

bool IniStore::apply(QList<Section>& sections, const Change& change) {
    auto named = [&](const Section& s) { return sameName(s.name, change.section); };
    auto keyed = [&](const Entry& e) { return sameName(e.key, change.key); };
    switch (change.kind) {
        case Change::Kind::Write: {
            auto section = std::find_if(sections.begin(), sections.end(), named);
            if (section == sections.end()) {
                sections.append(Section{change.section, {Entry{change.key, change.value}}});
                return true;
            }
            auto entry = std::find_if(section->entries.begin(), section->entries.end(), keyed);
            if (entry == section->entries.end()) {
                section->entries.append(Entry{change.key, change.value});
                return true;
            }
            // Writing an existing key with another spelling counts as a change: the key then takes
            // the new spelling even when the value is the same.
            const bool changed = entry->key != change.key || entry->value != change.value;
            *entry = Entry{change.key, change.value};
            return changed;
        }
        case Change::Kind::DeleteKey: {
            qsizetype removed = 0;
            for (Section& section : sections)
                if (named(section)) removed += section.entries.removeIf(keyed);
            return removed > 0;
        }
        case Change::Kind::EraseSection: {
            // The root section is emptied rather than removed, so index 0 still holds the root
            // values.
            if (change.section.isEmpty()) {
                const bool changed = !sections.first().entries.isEmpty();
                sections.first().entries.clear();
                return changed;
            }
            // The trailing backslash limits the match to subkeys: erasing "Name" removes
            // "Name\Sub" but not "Names".
            const QString subkeys = change.section + u'\\';
            return sections.removeIf([&](const Section& s) {
                return named(s) || s.name.startsWith(subkeys, Qt::CaseInsensitive);
            }) > 0;
        }
    }
    return false;
}

QString IniStore::dateTimeToText(const QDateTime& value) {
    // Day 0 is 30 December 1899, so 2 January 1900 18:00 gives 3 days plus 0.75, written "3.75".
    const qint64 days = QDate(1899, 12, 30).daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before day zero the fraction still counts forward from midnight: -1.25 is 29 December
    // 1899, 06:00.
    QString text = QString::number(days < 0 ? days - fraction : days + fraction, 'f', 10);
    while (text.endsWith(u'0')) text.chop(1);
    // Trailing zeros and then a bare point are removed, so a whole day such as 3.0000000000 is
    // written "3".
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

std::optional<QDateTime> IniStore::dateTimeFromText(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // kLastDay + 1 lets any time of 31 December 9999 through, while NaN and infinities are
    // refused.
    if (!ok || !std::isfinite(value) || value < kFirstDay || value >= kLastDay + 1)
        return std::nullopt;
    const double days = std::trunc(value);
    // The fraction is taken as an absolute value, so -1.25 gives day -1 (29 December 1899) at
    // 06:00, mirroring dateTimeToText.
    qint64 ms = std::llround(std::fabs(value - days) * kMsPerDay);
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which becomes midnight of the
    // next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// --- IniStore: reading ------------------------------------------------------------------

const IniStore::Entry* IniStore::findEntry(const QString& section, const QString& key) const {
    // A section name that occurs more than once is searched in every copy, and the first matching
    // key wins.
    for (const Section& found : sections_) {
        if (!sameName(found.name, section)) continue;
        for (const Entry& entry : found.entries)
            if (sameName(entry.key, key)) return &entry;
    }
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
    // Only the words "true" and "false" are read, in any case. Any other text goes through
    // readInteger, where non-zero is true and unreadable text gives the default.
    if (sameName(text, QStringLiteral("true"))) return true;
    if (sameName(text, QStringLiteral("false"))) return false;
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

int IniStore::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return integerFromText(readString(section, key).trimmed()).value_or(defaultValue);
}

IniColor IniStore::readColor(const QString& section, const QString& key,
                             IniColor defaultValue) const {
    return IniColor::fromText(readString(section, key)).value_or(defaultValue);
}

QDateTime IniStore::readDateTime(const QString& section, const QString& key,
                                 const QDateTime& defaultValue) const {
    return dateTimeFromText(readString(section, key)).value_or(defaultValue);
}

FontStyle IniStore::readFontStyle(const QString& section, FontStyle defaultValue) const {
    // Each flag falls back to its own default, so a section that holds only one of the keys keeps
    // the default for the other.
    return FontStyle{readBool(section, kBoldKey, defaultValue.bold),
                     readBool(section, kItalicKey, defaultValue.italic)};
}

QStringList IniStore::sectionNames() const {
    QStringList names;
    for (const Section& section : sections_)
        if (!section.name.isEmpty()) names.append(section.name);
    return names;
}

QStringList IniStore::keyNames(const QString& section) const {
    QStringList names;
    for (const Section& found : sections_)
        if (sameName(found.name, section))
            for (const Entry& entry : found.entries) names.append(entry.key);
    return names;
}

// --- IniStore: writing ------------------------------------------------------------------

bool IniStore::writeString(const QString& section, const QString& key, const QString& value) {
    return change(Change{Change::Kind::Write, section, key, value});
}

bool IniStore::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniStore::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniStore::writeColor(const QString& section, const QString& key, IniColor value) {
    return writeString(section, key, value.toText());
}

bool IniStore::writeDateTime(const QString& section, const QString& key, const QDateTime& value) {
    return writeString(section, key, dateTimeToText(value));
}

bool IniStore::writeFontStyle(const QString& section, FontStyle value) {
    // Both keys go into one batch, so they reach the file under one lock and in one rename.
    return batch([&] {
        writeBool(section, kBoldKey, value.bold);
        writeBool(section, kItalicKey, value.italic);
    });
}

bool IniStore::deleteKey(const QString& section, const QString& key) {
    return change(Change{Change::Kind::DeleteKey, section, key, {}});
}

bool IniStore::eraseSection(const QString& section) {
    return change(Change{Change::Kind::EraseSection, section, {}, {}});
}

bool IniStore::batch(const std::function<void()>& changes) {
    // Depth lowers the counter again even when changes throws, so a failed batch does not leave
    // later writes stuck in pending_.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    {
        Depth depth(batchDepth_);
        changes();
    }
    // A nested batch returns true and leaves the flush to the outermost batch; a batch that made
    // no changes still flushes, which writes nothing.
    return batchDepth_ > 0 || flush();
}

}  // namespace platform
