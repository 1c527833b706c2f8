/*
 * Implements the typed accessors by handing each key's section, name and default to the matching
 * IniStore call; the views become QStrings at each call.
 */
#include "options/settings_keys.h"

namespace settings {
namespace {

using platform::IniColor;
using platform::IniStore;

}  // namespace

bool read(const IniStore& store, const BoolKey& key) {
    return store.readBool(key.section.toString(), key.name.toString(), key.defaultValue);
}

int read(const IniStore& store, const IntKey& key) {
    return store.readInteger(key.section.toString(), key.name.toString(), key.defaultValue);
}

QString read(const IniStore& store, const TextKey& key) {
    return store.readString(key.section.toString(), key.name.toString(),
                            key.defaultValue.toString());
}

// A colour default is parsed from its text at every read; should that text not parse, a
// default-constructed IniColor is used instead.
IniColor read(const IniStore& store, const ColorKey& key) {
    // Every default is a colour's text; the tests read each one.
    const IniColor defaultValue =
        IniColor::fromText(key.defaultValue.toString()).value_or(IniColor());
    return store.readColor(key.section.toString(), key.name.toString(), defaultValue);
}

// The font style has no name of its own: the store is given only the section and handles the two
// Boolean keys within it.
platform::FontStyle read(const IniStore& store, const FontStyleKey& key) {
    return store.readFontStyle(key.section.toString(), key.defaultValue);
}

// DateKey carries no default, so the caller supplies one at each read.
QDateTime read(const IniStore& store, const DateKey& key, const QDateTime& defaultValue) {
    return store.readDateTime(key.section.toString(), key.name.toString(), defaultValue);
}

bool write(IniStore& store, const BoolKey& key, bool value) {
    return store.writeBool(key.section.toString(), key.name.toString(), value);
}

bool write(IniStore& store, const IntKey& key, int value) {
    return store.writeInteger(key.section.toString(), key.name.toString(), value);
}

bool write(IniStore& store, const TextKey& key, const QString& value) {
    return store.writeString(key.section.toString(), key.name.toString(), value);
}

bool write(IniStore& store, const ColorKey& key, IniColor value) {
    return store.writeColor(key.section.toString(), key.name.toString(), value);
}

bool write(IniStore& store, const FontStyleKey& key, platform::FontStyle value) {
    return store.writeFontStyle(key.section.toString(), value);
}

bool write(IniStore& store, const DateKey& key, const QDateTime& value) {
    return store.writeDateTime(key.section.toString(), key.name.toString(), value);
}

}  // namespace settings
