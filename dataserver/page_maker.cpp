/*
 * Applies an XSL template file to an XML document held in memory with libxslt and returns the
 * serialized page. Each libxml2 and libxslt object is held by a unique_ptr that calls the
 * library's own free function, so a throw from fail() at any step releases what was made so far.
 * Library messages reach a thread-local string through generic error handlers; the string is
 * cleared at each call and appended to the exception text.
 */
#include "dataserver/page_maker.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <stdexcept>

#include <QFile>

namespace {

// Turns a C free function into a stateless unique_ptr deleter, so each alias below frees its
// object with the matching library call.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Document = std::unique_ptr<xmlDoc, Deleter<xmlDoc, xmlFreeDoc>>;
using Stylesheet = std::unique_ptr<xsltStylesheet, Deleter<xsltStylesheet, xsltFreeStylesheet>>;
using Context =
    std::unique_ptr<xsltTransformContext, Deleter<xsltTransformContext, xsltFreeTransformContext>>;
using Security =
    std::unique_ptr<xsltSecurityPrefs, Deleter<xsltSecurityPrefs, xsltFreeSecurityPrefs>>;

// Collects libxml2's and libxslt's messages of one transformation.
thread_local QString messages;

// Error handler for both libraries: formats one printf-style message and appends it to messages;
// the context pointer is ignored.
void collect(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    messages += QString::vasprintf(format, arguments);
    va_end(arguments);
}

// Forbids writing files, creating folders, and reading or writing over the network; no other
// option is set here.
Security lockedDown() {
    Security prefs(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                            XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    return prefs;
}

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(
        (what + (messages.isEmpty() ? QString() : ": " + messages.trimmed())).toStdString());
}

}  // namespace

QByteArray PageMaker::transform(const QString& templateFile, const QByteArray& xml) {
    messages.clear();
    xmlSetGenericErrorFunc(nullptr, collect);
    xsltSetGenericErrorFunc(nullptr, collect);
    // NONET keeps the parser from fetching anything over the network; NOCDATA merges CDATA
    // sections into plain text nodes.
    const int parseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

    Document templateDoc(
        xmlReadFile(QFile::encodeName(templateFile).constData(), nullptr, parseOptions));
    if (!templateDoc) fail(QStringLiteral("Cannot read the template \"%1\"").arg(templateFile));
    Stylesheet stylesheet(xsltParseStylesheetDoc(templateDoc.get()));
    if (!stylesheet) fail(QStringLiteral("The template \"%1\" is not XSL").arg(templateFile));
    templateDoc.release();  // now owned by the stylesheet

    Document source(
        xmlReadMemory(xml.constData(), int(xml.size()), "records.xml", "UTF-8", parseOptions));
    if (!source) fail(QStringLiteral("The records cannot be read"));

    // The prefs are declared before the context, so they are destroyed after it, and they are
    // attached before the stylesheet is applied.
    Security prefs = lockedDown();
    Context context(xsltNewTransformContext(stylesheet.get(), source.get()));
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    Document result(xsltApplyStylesheetUser(stylesheet.get(), source.get(), nullptr, nullptr,
                                            nullptr, context.get()));
    // Either a missing result or a context left in any state other than OK counts as failure.
    if (!result || context->state != XSLT_STATE_OK)
        fail(QStringLiteral("The template \"%1\" failed").arg(templateFile));

    xmlChar* bytes = nullptr;
    int size = 0;
    // Serializes with the stylesheet's xsl:output settings; the buffer libxml2 allocates is copied
    // into the QByteArray and then freed.
    if (xsltSaveResultToString(&bytes, &size, result.get(), stylesheet.get()) != 0)
        fail(QStringLiteral("The page cannot be written"));
    const QByteArray page(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
    return page;
}
