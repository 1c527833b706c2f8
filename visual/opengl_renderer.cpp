/*
 * Probes OpenGL for the spectrum window and classifies its renderer by name. A result counts as
 * available only once a context is current on an offscreen surface; hardware then depends on
 * IsSoftwareRenderer's case-insensitive name match.
 */
#include "visual/opengl_renderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

bool IsSoftwareRenderer(const QString& name) {
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
    return false;
}

OpenGLRenderer ProbeOpenGLRenderer() {
    OpenGLRenderer result;
    QOpenGLContext context;
    if (!context.create()) return result;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return result;
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    result.name = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    result.available = true;
    // An empty name, as from a null GL_RENDERER string, counts as software.
    result.hardware = !result.name.isEmpty() && !IsSoftwareRenderer(result.name);
    return result;
}
