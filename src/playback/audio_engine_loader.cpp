/*
 * Looks for the audio module in a list of folders, loads it as a Qt plugin and has its engine make
 * the players. The search runs on the first player asked for, and its outcome, an engine or a
 * failure text, serves the later calls too. Without an engine the caller still gets a player, one
 * whose loads throw that text.
 */
#include "audio_engine_loader.h"

#include "audio_engine.h"
#include "core/app_debug.h"
#include "data/track_disk_cache_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

// Stands in for the player when the audio module is missing or broken: every load fails with
// the reason, which the screens show as any other failed load.
class UnavailableAudioPlayer final : public AudioPlayer {
public:
    explicit UnavailableAudioPlayer(QString reason)
        : _reason(std::move(reason)) {}

    QCoro::Task<void> setAudioSource(AudioSource) override {
        throw AudioPlayerException(-1, QStringLiteral("The audio engine is not available: %1").arg(_reason));
        // Makes this a coroutine, so the exception is kept in the task and thrown where it is
        // awaited, not out of the call itself.
        co_return;
    }
    // Only a load fails: the controls complete at once, with no effect.
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

    AudioPlayerState playerState() const override { return {}; }
    std::chrono::milliseconds position() const override { return std::chrono::milliseconds(0); }
    std::optional<std::chrono::milliseconds> duration() const override { return std::nullopt; }
    double volume() const override { return 1.0; }
    std::optional<EmbeddedTags> embeddedTags(const QString &) const override { return std::nullopt; }

private:
    QString _reason;
};

} // namespace

AudioEngineLoader::AudioEngineLoader(QStringList folders)
    : _folders(std::move(folders)) {}

QStringList AudioEngineLoader::defaultFolders() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // A relative installed folder counts from the executable's folder; an absolute one is taken as
    // it is.
    return {
        executableFolder,
        QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(ORVANTA_AUDIO_MODULE_INSTALLED_DIR)))};
}

QString AudioEngineLoader::moduleFileName() {
    return QStringLiteral(ORVANTA_AUDIO_MODULE_FILE);
}

std::unique_ptr<AudioPlayer> AudioEngineLoader::makeAudioPlayer() {
    if (AudioEngine *engine = _load()) {
        return engine->makeAudioPlayer(resolveStreamAddress);
    }
    return std::make_unique<UnavailableAudioPlayer>(_failure);
}

AudioEngine *AudioEngineLoader::_load() {
    // Set before the search, so a failed one is not repeated either: later calls get the null
    // engine, and `_failure` keeps its text.
    if (std::exchange(_tried, true)) {
        return _engine;
    }
    QStringList reasons;
    for (const QString &folder : std::as_const(_folders)) {
        const QString path = QDir(folder).filePath(moduleFileName());
        // A missing file adds no reason, so an empty list after the loop means that no folder had
        // one.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // Never unloaded: players made by it may live until the process ends.
        QPluginLoader loader(path);
        // Null both when the plugin does not load and when its object has another interface ID;
        // the next folder is then tried.
        _engine = qobject_cast<AudioEngine *>(loader.instance());
        if (_engine) {
            AppDebug::logPlayer(QStringLiteral("audio engine loaded · %1").arg(path));
            return _engine;
        }
        reasons.append(loader.errorString().isEmpty() ? QStringLiteral("%1 is not an audio engine").arg(path)
                                                      : loader.errorString());
    }
    _failure =
        reasons.isEmpty()
            ? QStringLiteral("%1 not found in %2").arg(moduleFileName(), _folders.join(QStringLiteral(", ")))
            : reasons.join(QStringLiteral("; "));
    AppDebug::logPlayer(QStringLiteral("❌ audio engine not loaded · %1").arg(_failure));
    return nullptr;
}
