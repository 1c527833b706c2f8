#pragma once

#include "app/audio_information.h"

#include <QList>
#include <QString>

// The rows of the audio information window, made from a file's AudioInformation without a
// screen: the technical rows, the tag size and gains, the "Standard Tags" section with the tag
// rows, the cover, the "Non Standard Tags" section with its rows and the problem text, each
// only when it has a value.
struct AudioInfoRow {
    enum class Kind { Value, Section, Cover };
    QString name;
    QString value;
    Kind kind = Kind::Value;

    bool operator==(const AudioInfoRow&) const = default;
};

QList<AudioInfoRow> AudioInfoRows(const AudioInformation& info);

// A gain factor with one significant digit and six decimals: 0.63 gives "0.600000".
QString GainFactorText(float factor);
// The format's picture for the window ("mp3.gif" ... "wv.gif"); empty for code 0.
QString AudioIconName(int audioType);
