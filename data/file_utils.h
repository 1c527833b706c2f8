#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// File, text and environment helpers shared by the whole program. None keeps state.
// Folder paths use "/" as separator; "with trailing separator" means ending in "/".

// --- File and folder operations -------------------------------------------------------
// Each returns its message, empty on success. They never raise; they create target folders
// without asking, confirm nothing and show no progress.

// Copies the content of source into dest. Without force, an existing dest is left alone.
QString CopyFolder(const QString& source, const QString& dest, bool force);
// Removes folder and everything in it; refuses a filesystem root and the home folder.
QString DeleteFolder(const QString& folder);
// Copies fileName into the folder dest.
QString CopyFileShell(const QString& fileName, const QString& dest);
QString DeleteFileShell(const QString& fileName);
// The result text of a file operation's code: 0 empty, 2 "File/Folder not found", ...
QString FileOperationErrorText(int code, bool aborted);
// The result code of a failed system call's errno.
int FileOperationCode(int errorNumber);

// Hands fileName to the desktop's opener ("open" for files and pages, "explore" for folders).
bool ShellOpen(const QString& verb, const QString& fileName, QString& errorText);
// The message of a failed open by its result code (2 "File not found", ...).
QString ShellOpenErrorText(int code);

// Creates a new empty file "QOR....<extension>" with a unique name in folder and returns
// its full name. Throws std::runtime_error with the system's message on failure.
QString MakeTempFileName(const QString& folder, const QString& extension);

bool FolderExists(const QString& path);
bool FileExistsCheck(const QString& path);
// Throws std::runtime_error with the system's message when the file cannot be read.
qint64 GetFileSizeOf(const QString& fileName);
// Last-write time in local time; an invalid date-time when the file is not found.
QDateTime GetFileDateTime(const QString& fileName);

// --- Texts and numbers ----------------------------------------------------------------
QString SecondsToTimeText(int seconds);
// a.b.c.d packed as a*1000000 + b*10000 + c*100 + d.
int VersionTextToNumber(const QString& text);
QString VersionNumberToText(int number, int parts);
// The n-th field (from 1) of text split at separator; empty when there are fewer fields.
QString GetField(const QString& text, const QString& separator, int n, bool trim);
int CountFields(const QString& text, const QString& separator);
qint64 StrToInt64NoSeparators(const QString& text);
QString DecodePercentEscapes(const QString& text);
// Makes text start and end with quote (a quotation mark when quote is empty).
QString QuoteText(const QString& text, const QString& quote = {});
QString CleanFileName(const QString& name, const QString& replacement);
QString ExtractUrlFileName(const QString& url);
// folder is absolute when it starts with "/", otherwise relative to base.
QString JoinPath(const QString& base, const QString& folder, const QString& fileName);
QString VariantToText(const QVariant& value);
QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& text);

// --- Environment ----------------------------------------------------------------------
QString GetDocumentsFolder(bool withSeparator);
// Full path of the first running process whose executable is named exeName (any case).
QString FindRunningProcessPath(const QString& exeName);
QString GetWindowsVersionText();
bool IsWindowsVista();
bool IsWindows7();
QString GetComputerNameText();
QString GetUserNameText();
// The FileVersion of one of our executables. Throws std::runtime_error when it has none.
QString GetFileVersionText(const QString& fileName);
// Waits while still handling events; returns early when the application is ending.
void WaitWithMessages(int milliseconds);
