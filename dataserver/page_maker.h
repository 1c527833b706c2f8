#pragma once

#include <QByteArray>
#include <QString>

// Makes HTML pages by applying an XSL template to an XML document with libxslt. Templates
// may not write files, create folders or reach the network.
class PageMaker {
public:
    // Applies the template file to xml; throws std::runtime_error with libxslt's message.
    static QByteArray transform(const QString& templateFile, const QByteArray& xml);
};
