#pragma once

#include <QString>

// What the machine's OpenGL offers the spectrum: whether a context can be made at all, the
// renderer's name, and whether that renderer is hardware. Mesa's software rasterisers
// (llvmpipe, softpipe, swrast) and other software renderers count as software.
struct OpenGLRenderer {
    bool available = false;
    QString name;
    bool hardware = false;
};

// Makes a context on an offscreen surface, asks it for its renderer and releases it.
OpenGLRenderer ProbeOpenGLRenderer();
// True for the names of software renderers.
bool IsSoftwareRenderer(const QString& name);
