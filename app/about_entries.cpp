/*
 * Turns the program and collection records into the about box's entries and its version line, as
 * plain values a screen can lay out. The optional library entries are appended only when their
 * version text is known.
 */
#include "app/about_entries.h"

#include "data/data_module.h"

#include <QLocale>

QList<AboutEntry> AboutEntries(const TAPPinformation& app, const TCATinformation& cat) {
    const QString unknown = QStringLiteral("Unknown");
    // A version counts as known when it is neither empty nor the placeholder "Unknown"; both are
    // treated as no version at all.
    const auto known = [&unknown](const QString& version) {
        return !version.isEmpty() && version != unknown;
    };
    QString catraxx = cat.Status;
    // Status "Open" with version "7.1" gives "Open (7.1)"; without a known version the status
    // stands alone.
    if (known(cat.Version)) catraxx += QStringLiteral(" (") + cat.Version + u')';
    // An empty name shows as "Unknown", and the same text becomes the entry's hint, so the hint
    // repeats the name.
    const QString database = cat.DBname.isEmpty() ? unknown : cat.DBname;
    QList<AboutEntry> entries = {
        {QStringLiteral("ComputerName"), app.Computername, {}},
        {QStringLiteral("UserName"), app.UserName, {}},
        {QStringLiteral("Windows"), app.WinVersion, {}},
        {QStringLiteral("JetEngine"), app.JetVersion, {}},
        {QStringLiteral("CATraxx"), catraxx, {}},
        {QStringLiteral("Current Database"), database, database},
    };
    // The start-up sets these versions ("Unknown" before) only once their library is loaded.
    if (known(app.AGversion)) entries.append({QStringLiteral("AudioGenie"), app.AGversion, {}});
    if (known(app.BASSversion)) {
        entries.append({QStringLiteral("BASS audio"), app.BASSversion, {}});
        // The device entry exists only together with the BASS entry; it uses the small font and
        // repeats its own value as the hint.
        entries.append({QStringLiteral("Audio device"), app.AudioDevice, app.AudioDevice, true});
    }
    return entries;
}

QString AboutVersionLine(const TAPPinformation& app) {
    // An invalid date leaves empty parentheses, as in "Version: 1.0 () ...".
    const QString date =
        app.VersionDate.isValid()
            ? QLocale::system().toString(app.VersionDate.date(), QLocale::ShortFormat)
            : QString();
    return QStringLiteral("Version: ") + app.Version + QStringLiteral(" (") + date +
           QStringLiteral(") ") + app.Copyright;
}
