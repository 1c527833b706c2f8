/*
 * File and folder helpers that report failure as message text, plus helpers for texts, numbers and
 * the environment. The copy and delete functions turn std::filesystem errno values into codes
 * through FileOperationCode, and those codes into words through FileOperationErrorText. They
 * return an empty string on success. Files are copied through copyFileReplacing, which writes a
 * hidden partial file beside the target and renames it into place. Platform queries pass through
 * to the platform module.
 */
#include "data/file_utils.h"

#include "platform/system_info.h"
#include "platform/version_block.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// Builds the path from the name's local 8-bit encoding, as QFile passes it to the system.
fs::path toPath(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

// Strips trailing slashes but keeps a lone "/": "/a/b//" becomes "/a/b".
QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

struct CodeText {
    int code;
    const char* text;
};

template <size_t N>
QString textOf(const CodeText (&table)[N], int code, const QString& otherwise) {
    // The first entry with the code wins. Otherwise the fallback text is returned.
    for (const CodeText& entry : table)
        if (entry.code == code) return QString::fromUtf8(entry.text);
    return otherwise;
}

// Returns the value of a hexadecimal digit in either case, or -1 for any other character.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    std::error_code ignored;
    const fs::path a = fs::weakly_canonical(inner, ignored);
    const fs::path b = fs::weakly_canonical(outer, ignored);
    // The canonical paths are compared component by component. /a/b/c is inside /a/b, /a/b counts
    // as inside itself, and /a/bc is not inside /a/b.
    auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// Copies a file through a temporary file beside the target, so that an existing target is
// replaced whole or not at all.
std::error_code copyFileReplacing(const fs::path& source, const fs::path& target) {
    std::error_code error;
    // Appended piece by piece: GCC 12 takes "." + string for an overlapping copy (-Wrestrict).
    std::string partialName = ".";
    partialName += target.filename().string();
    partialName += ".part";
    // For target /x/data.db the partial file is /x/.data.db.part, in the same folder as the
    // target.
    const fs::path partial = target.parent_path() / partialName;
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(partial, target, error);
    // A failure in either the copy or the rename removes the partial file and returns that error.
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
    }
    return error;
}

std::error_code copyFolderContent(const fs::path& source, const fs::path& dest) {
    std::error_code error;
    fs::create_directories(dest, error);
    if (error) return error;
    // The loop stops at the first error from iteration, entry type or copy. Files copied before
    // that error stay.
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path target = dest / it->path().filename();
        if (it->is_directory(error))
            error = copyFolderContent(it->path(), target);
        else if (!error)
            error = copyFileReplacing(it->path(), target);
    }
    return error;
}

}  // namespace

// --- File and folder operations -------------------------------------------------------

int FileOperationCode(int errorNumber) {
    // ENOENT gives 2, "File/Folder not found", and the four permission-like errors give 5. An
    // unlisted errno passes through unchanged and reads as "Errorcode: N".
    switch (errorNumber) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY: return 5;
        case EINVAL:
        case ENAMETOOLONG:
        case ELOOP: return 124;
        default: return errorNumber;
    }
}

QString FileOperationErrorText(int code, bool aborted) {
    static constexpr CodeText kTexts[] = {
        {2, "File/Folder not found"},  {3, "Path not found"},
        {5, "Access denied"},          {113, "Source & destination files are the same file"},
        {117, "Operation cancelled!"}, {124, "Invalide source/destination path"},
        {1223, "Operation canceled"},
    };
    QString text;
    // Code 0 gives empty text, but aborted still adds the prefix "Aborted! ".
    if (code != 0) text = textOf(kTexts, code, QStringLiteral("Errorcode: %1").arg(code));
    return aborted ? QStringLiteral("Aborted! ") + text : text;
}

QString CopyFolder(const QString& source, const QString& dest, bool force) {
    const QString from = withoutTrailingSeparator(source);
    const QString to = withoutTrailingSeparator(dest);
    // Without force, an existing destination is refused before any copying. With force, files are
    // merged in and files of the same name are replaced.
    if (!force && QFileInfo::exists(to))
        return QStringLiteral("The folder %1 already exists").arg(QuoteText(to));
    int code = 0;
    if (!QFileInfo(from).isDir())
        code = 2;
    else if (isInside(toPath(to), toPath(from)))
        code = fs::equivalent(toPath(to), toPath(from)) ? 113 : 124;
    else
        code = FileOperationCode(copyFolderContent(toPath(from), toPath(to)).value());
    if (code == 0) return {};
    return QStringLiteral("Copy of folder %1 to %2 failed. Error: %3")
        .arg(QuoteText(from), QuoteText(to), FileOperationErrorText(code, false));
}

QString DeleteFolder(const QString& folder) {
    const QString path = withoutTrailingSeparator(folder);
    const QFileInfo info(path);
    int code = 0;
    // An empty path, a file system root and the home folder are refused with 5 before anything is
    // removed.
    if (path.isEmpty() || info.isRoot() ||
        info.canonicalFilePath() == QDir(QDir::homePath()).canonicalPath())
        code = 5;
    else if (!info.isDir())
        code = 2;
    else {
        std::error_code error;
        // remove_all removes the folder itself along with everything beneath it.
        fs::remove_all(toPath(path), error);
        code = FileOperationCode(error.value());
    }
    if (code == 0) return {};
    return QStringLiteral("Delete of folder content %1 failed. Error: %2")
        .arg(QuoteText(path), FileOperationErrorText(code, false));
}

QString CopyFileShell(const QString& fileName, const QString& dest) {
    const QString to = withoutTrailingSeparator(dest);
    const QFileInfo source(fileName);
    std::error_code error;
    int code = 0;
    if (!source.isFile())
        code = 2;
    else if (fs::create_directories(toPath(to), error); error)
        code = FileOperationCode(error.value());
    else {
        const fs::path target = toPath(to) / toPath(source.fileName());
        // Copying a file onto itself is refused with 113.
        if (fs::equivalent(toPath(fileName), target, error))
            code = 113;
        else
            code = FileOperationCode(copyFileReplacing(toPath(fileName), target).value());
    }
    if (code == 0) return {};
    return QStringLiteral("Copy of file %1 to %2 failed. Error: %3")
        .arg(QuoteText(fileName), QuoteText(to), FileOperationErrorText(code, false));
}

QString DeleteFileShell(const QString& fileName) {
    const QFileInfo info(fileName);
    std::error_code error;
    int code = 0;
    // A dangling symlink does not exist but can still be deleted, so it is not reported as
    // missing.
    if (!info.exists() && !info.isSymLink())
        code = 2;
    else if (info.isDir() && !info.isSymLink())
        code = 5;
    else if (fs::remove(toPath(fileName), error); error)
        code = FileOperationCode(error.value());
    if (code == 0) return {};
    return QStringLiteral("Delete of file %1 failed. Error: %2")
        .arg(QuoteText(fileName), FileOperationErrorText(code, false));
}

QString ShellOpenErrorText(int code) {
    static constexpr CodeText kTexts[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {5, "Access denied"},
        {8, "Not enough memory"},
        {26, "Sharing violation"},
        {27, "Filename association incomplete or invalid"},
        {28, "DDE request timed out"},
        {29, "DDE transaction failed"},
        {30, "DDE busy"},
        {31, "No application associated with the given filename extension"},
        {32, "Dynamic-link library not found"},
    };
    return textOf(kTexts, code, QStringLiteral("Unknown error"));
}

bool ShellOpen(const QString& verb, const QString& fileName, QString& errorText) {
    Q_UNUSED(verb);  // "open" and "explore" both go to the desktop's opener
    int code = 0;
    // Only absolute paths are checked: a missing file in an existing folder gives 2, and a missing
    // folder gives 3. Other texts go straight to the opener, and its failure gives 31.
    if (fileName.startsWith(u'/') && !QFileInfo::exists(fileName))
        code = QFileInfo(fileName).dir().exists() ? 2 : 3;
    else if (!platform::openWithDesktop(fileName))
        code = 31;
    errorText = code ? ShellOpenErrorText(code) : QString();
    return code == 0;
}

QString MakeTempFileName(const QString& folder, const QString& extension) {
    const QString base = withoutTrailingSeparator(folder) + QStringLiteral("/QORXXXXXX.tmp");
    // QTemporaryFile fills in the X's and creates the file, which is kept so the name stays
    // reserved until the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTemporaryFile file(base);
        file.setAutoRemove(false);
        if (!file.open()) throw std::runtime_error(file.errorString().toStdString());
        const QString tmpName = file.fileName();
        file.close();
        QString finalName = tmpName;
        // extension replaces the four characters ".tmp", so it must bring its own dot. With ".db",
        // QORab12cd.tmp becomes QORab12cd.db, and ".tmp" leaves the name unchanged.
        finalName.replace(finalName.size() - 4, 4, extension);
        // QFile::rename does not overwrite an existing file. After 100 clashes the function
        // throws.
        if (finalName == tmpName || QFile::rename(tmpName, finalName)) return finalName;
        QFile::remove(tmpName);  // that name with the extension is taken: try another
    }
    throw std::runtime_error("No unique file name could be made in " + folder.toStdString());
}

bool FolderExists(const QString& path) { return QFileInfo(path).isDir(); }

bool FileExistsCheck(const QString& path) { return QFileInfo(path).isFile(); }

qint64 GetFileSizeOf(const QString& fileName) {
    std::error_code error;
    const auto size = fs::file_size(toPath(fileName), error);
    // Failures throw with the system's message.
    if (error) throw std::runtime_error(error.message());
    return qint64(size);
}

QDateTime GetFileDateTime(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.exists() ? info.lastModified() : QDateTime();
}

// --- Texts and numbers ----------------------------------------------------------------

QString SecondsToTimeText(int seconds) {
    // Negative values count as 0. The leading field is padded with spaces to two places and the
    // others with zeros: 75 gives " 1:15", and 3725 gives " 1:02:05".
    const unsigned total = unsigned(qMax(seconds, 0));
    if (total < 3600) return QString::asprintf("%2u:%2.2u", total / 60, total % 60);
    return QString::asprintf("%2u:%2.2u:%2.2u", total / 3600, total / 60 % 60, total % 60);
}

int VersionTextToNumber(const QString& text) {
    static constexpr int kWeights[] = {1000000, 10000, 100, 1};
    int number = 0;
    for (int i = 0; i < 4; ++i) number += GetField(text, ".", i + 1, true).toInt() * kWeights[i];
    return number;
}

// The second part appears from parts 2 up, while the third and fourth appear only when non-zero:
// 2051300 with parts 4 gives "2.5.13". A parts value outside 1 to 3 gives all four parts.
QString VersionNumberToText(int number, int parts) {
    QString text = QString::number(number / 1000000);
    if (parts == 1) return text;
    text += u'.' + QString::number(number / 10000 % 100);
    if (parts == 2) return text;
    if (const int c = number / 100 % 100) text += u'.' + QString::number(c);
    if (parts == 3) return text;
    if (const int d = number % 100) text += u'.' + QString::number(d);
    return text;
}

QString GetField(const QString& text, const QString& separator, int n, bool trim) {
    const QStringList fields = text.split(separator);
    // n counts from 1, and any n outside the fields gives an empty string.
    if (n < 1 || n > fields.size()) return {};
    return trim ? fields[n - 1].trimmed() : fields[n - 1];
}

int CountFields(const QString& text, const QString& separator) {
    // There is one more field than there are separators, so empty text counts as 1.
    return int(text.count(separator)) + 1;
}

qint64 StrToInt64NoSeparators(const QString& text) {
    QString digits = text;
    // "1.234.567" and "1,234,567" both give 1234567, but "12.5" gives 125. Text that does not
    // parse gives 0.
    digits.remove(u'.').remove(u',');
    bool ok = false;
    const qint64 value = digits.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString DecodePercentEscapes(const QString& text) {
    // hexValue gives -1 past the end, so a trailing "%" or "%4" stays literal.
    auto hexValue = [&](qsizetype i) { return i < text.size() ? hexDigit(text[i]) : -1; };
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = text[i] == u'%' ? hexValue(i + 1) : -1;
        const int low = high >= 0 ? hexValue(i + 2) : -1;
        if (low >= 0) {
            // Each escape becomes the one character with that code, so "%2F" gives '/'.
            result += QChar(high * 16 + low);
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

QString QuoteText(const QString& text, const QString& quote) {
    const QString mark = quote.isEmpty() ? QStringLiteral("\"") : quote;
    // A mark is added only at an end that lacks it, and text that is already quoted stays
    // unchanged.
    QString result = text.startsWith(mark) ? text : mark + text;
    if (!result.endsWith(mark)) result += mark;
    return result;
}

QString CleanFileName(const QString& name, const QString& replacement) {
    QString result = name;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) result.replace(c, replacement);
    return result;
}

// Without a '/', lastIndexOf gives -1 and the whole text is returned.
QString ExtractUrlFileName(const QString& url) { return url.mid(url.lastIndexOf(u'/') + 1); }

QString JoinPath(const QString& base, const QString& folder, const QString& fileName) {
    if (folder.isEmpty() && fileName.isEmpty()) return {};
    auto withSeparator = [](const QString& path) {
        return path.endsWith(u'/') ? path : path + u'/';
    };
    // An absolute folder ignores base. Otherwise "/data/", "img" and "a.png" give
    // "/data/img/a.png", and an empty folder gives "/data/a.png".
    if (folder.startsWith(u'/')) return withSeparator(folder) + fileName;
    return withoutTrailingSeparator(base) + withSeparator(u'/' + folder) + fileName;
}

QString VariantToText(const QVariant& value) {
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// ROT47 over the printable ASCII characters: its own inverse.
QString ScrambleText(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c.unicode() >= 33 && c.unicode() <= 126) c = QChar(33 + (c.unicode() - 33 + 47) % 94);
    return result;
}

QString UnscrambleText(const QString& text) { return ScrambleText(text); }

// --- Environment ----------------------------------------------------------------------

QString GetDocumentsFolder(bool withSeparator) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt knows no documents location.
    if (folder.isEmpty()) folder = QDir::homePath();
    folder = withoutTrailingSeparator(folder);
    return withSeparator ? folder + u'/' : folder;
}

QString FindRunningProcessPath(const QString& exeName) {
    // The first executable whose file name matches, ignoring case, wins, and the result is empty
    // when none matches.
    for (const QString& path : platform::runningExecutablePaths())
        if (QFileInfo(path).fileName().compare(exeName, Qt::CaseInsensitive) == 0) return path;
    return {};
}

QString GetWindowsVersionText() { return platform::osVersionText(); }
bool IsWindowsVista() { return false; }
bool IsWindows7() { return false; }
QString GetComputerNameText() { return platform::hostName(); }
QString GetUserNameText() { return platform::loginName(); }

QString GetFileVersionText(const QString& fileName) {
    return platform::readVersionBlock(fileName).value(QStringLiteral("FileVersion"));
}

void WaitWithMessages(int milliseconds) {
    auto* app = QCoreApplication::instance();
    // Returns at once when there is no application, during shutdown, or for a wait that is not
    // positive.
    if (!app || QCoreApplication::closingDown() || milliseconds <= 0) return;
    QEventLoop loop;
    // A local event loop keeps handling events while waiting. It ends on the timer or when the
    // application is about to quit.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
}
