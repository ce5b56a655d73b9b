#pragma once

#include "audio_player.h"

#include <QString>
#include <QStringList>

#include <memory>

class AudioEngine;

// Loads the audio module on the first player asked for, from the first folder that has it, and
// makes its players. When it cannot be loaded, the reason is logged once and every player it
// makes fails its loads with that reason.
class AudioEngineLoader {
public:
    explicit AudioEngineLoader(QStringList folders = defaultFolders());

    std::unique_ptr<AudioPlayer> makeAudioPlayer();

    // Next to the executable (a build tree), then the installed layout.
    static QStringList defaultFolders();
    static QString moduleFileName();

private:
    AudioEngine *_load();

    QStringList _folders;
    bool _tried = false;
    AudioEngine *_engine = nullptr;
    QString _failure;
};
