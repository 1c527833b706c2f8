#pragma once

#include <atomic>

#include <QDateTime>
#include <QString>

// The logging switch: off at start, set from the "LogMode" setting by the main window.
extern std::atomic<bool> LogMode;

// Appends one line to the log file APPinformation.LogFilename while LogMode is on. Safe to
// call from any thread: lines from several threads never mix. A log file that cannot be
// opened is passed over; a failed write is reported once, and the program goes on.
void WriteToLog(const QString& proName, const QString& logText);

// One log line without its line end: date and time padded to 24, the writer to 30, " - ",
// the text to 100 characters. Longer values are kept whole.
QString FormatLogLine(const QDateTime& when, const QString& proName, const QString& logText);
