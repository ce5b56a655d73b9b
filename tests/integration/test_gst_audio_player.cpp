// The real audio player (GStreamer, into a PulseAudio null sink), alone and
// driven by the coordinator.

#include "data/http_client.h"
#include "data/track_disk_cache_io.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "playback/playback_coordinator.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_player_repository.h"
#include "support/self_signed_tls.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using audio_fixtures::track;
using test_support::runTask;

namespace {

// An https host that answers every request with a redirect to `location`. Qt trusts its
// certificate while it lives.
class RedirectingTlsHost {
public:
    explicit RedirectingTlsHost(const QString &location)
        : _tls(makeSelfSignedTls()) {
        if (_tls.certificate.isNull()) {
            return;
        }
        _trust.emplace(_tls.certificate);
        _server.setSslConfiguration(_tls.server);
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this, location] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, location] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    ++_requests;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + location.toUtf8() +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return _server.isListening(); }
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(_server.serverPort()); }
    int requests() const { return _requests; }

private:
    SelfSignedTls _tls;
    std::optional<TrustedForScope> _trust;
    QSslServer _server;
    int _requests = 0;
};

// A plain http host that announces a whole WAV file on every request, sends its first part and
// then nothing more, the connection left open: a stream that stalls mid-track.
class StallingHost {
public:
    StallingHost(QByteArray wav, qsizetype sentBytes)
        : _part(wav.left(sentBytes))
        , _length(wav.size()) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                  QByteArray::number(_length) + "\r\n\r\n" + _part);
                });
            }
        });
    }

    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/stall.wav").arg(_server.serverPort()));
    }

private:
    QByteArray _part;
    qsizetype _length;
    QTcpServer _server;
};

// What the null sink plays, sample by sample (44.1 kHz mono, as its monitor gives it).
class SinkRecording {
public:
    static constexpr int kRate = 44100;

    SinkRecording() {
        _parec.start(QStringLiteral("parec"),
                     {QStringLiteral("--device=nullsink.monitor"), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    }
    ~SinkRecording() {
        _parec.kill();
        _parec.waitForFinished(2000);
    }

    bool started() {
        return QTest::qWaitFor([this] { return _parec.bytesAvailable() > 0; }, 10000);
    }

    // Everything recorded up to now.
    const QList<qint16> &samples() {
        _bytes += _parec.readAllStandardOutput();
        const qsizetype count = _bytes.size() / 2;
        const auto *data = reinterpret_cast<const qint16 *>(_bytes.constData());
        _samples.append(QList<qint16>(data + _samples.size(), data + count));
        return _samples;
    }

private:
    QProcess _parec;
    QByteArray _bytes;
    QList<qint16> _samples;
};

// The span of the recording from the first to the last sample of at least `level`.
std::pair<qsizetype, qsizetype> loudSpan(const QList<qint16> &samples, int level) {
    const auto loud = [level](qint16 sample) { return qAbs(sample) >= level; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return first == samples.end() ? std::pair<qsizetype, qsizetype>(0, 0)
                                  : std::pair(first - samples.begin(), samples.rend() - last);
}

// The longest run of samples under `level` between `from` and `to`.
qsizetype longestRunUnder(const QList<qint16> &samples, qsizetype from, qsizetype to, int level) {
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = from; i < to; ++i) {
        run = qAbs(samples[i]) < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The largest difference between two samples in a row (a click is a step far above any fade's),
// and where it is.
std::pair<int, qsizetype> largestStep(const QList<qint16> &samples) {
    std::pair<int, qsizetype> largest{0, 0};
    for (qsizetype i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, std::pair(qAbs(samples[i] - samples[i - 1]), i));
    }
    return largest;
}

double msOf(qsizetype samples) {
    return 1000.0 * double(samples) / SinkRecording::kRate;
}

} // namespace

class TestGstAudioPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dataHome;
    std::unique_ptr<CapturedLog> _log;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<GstAudioPlayer> _player;

    QString writeAudio(const QString &name, const QByteArray &bytes) {
        const QString path = _dataHome->filePath(name);
        audio_fixtures::writeFile(path, bytes);
        return path;
    }

    // Three seconds of a 441 Hz tone whose peaks are at `level`, encoded by ffmpeg as the name's
    // extension says.
    QString encodeTone(const QString &name, qint16 level) {
        const QString path = _dataHome->filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=%1*sin(2*PI*441*t):s=44100:d=3").arg(level / 32768.0),
                      QStringLiteral("-ac"), QStringLiteral("1"), path});
        if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitCode() != 0) {
            throw std::runtime_error("ffmpeg could not encode " + name.toStdString());
        }
        return path;
    }

    QString serveAudio(const QString &path, const QByteArray &bytes) {
        LoopbackHttpServer::Reply reply;
        reply.body = bytes;
        reply.contentType = path.endsWith(QStringLiteral(".wav")) ? "audio/wav" : "audio/mpeg";
        _server->on("GET", path, reply);
        return _server->origin() + path;
    }

    // The API the loopback server stands for is plain http, so its media may be too.
    std::unique_ptr<HttpClient> loopbackApi() const {
        HttpClientOptions options;
        options.baseUrl = _server->origin() + QStringLiteral("/api");
        return std::make_unique<HttpClient>(options);
    }

    void waitForState(ProcessingState state, int timeoutMs = 8000) {
        QTRY_VERIFY_WITH_TIMEOUT(_player->processingState() == state, timeoutMs);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    }

    void init() {
        _dataHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", _dataHome->path().toUtf8());
        _log = std::make_unique<CapturedLog>();
        _server = std::make_unique<LoopbackHttpServer>();
        _player = std::make_unique<GstAudioPlayer>(resolveStreamAddress);
    }

    void cleanup() {
        if (_player) {
            runTask(_player->dispose());
        }
        _player.reset();
        _server.reset();
        _log.reset();
        _dataHome.reset();
    }

    void sourcesPlayToTheirEnd_data() {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("redirects");
        QTest::newRow("a WAV file") << false << "tone.wav" << 0;
        QTest::newRow("a WAV stream over HTTP") << true << "tone.wav" << 0;
        QTest::newRow("a WAV stream behind two redirects") << true << "tone.wav" << 2;
        // GStreamer does not always find the length of a short MP3 without a header frame.
        QTest::newRow("an MP3 file") << false << "silence.mp3" << 0;
    }

    void sourcesPlayToTheirEnd() {
        QFETCH(bool, stream);
        QFETCH(QString, name);
        QFETCH(int, redirects);
        const QByteArray bytes = name.endsWith(QStringLiteral(".wav")) ? audio_fixtures::sineWav(600ms)
                                                                       : audio_fixtures::silentMp3(25);
        QUrl uri = stream ? QUrl(serveAudio(QLatin1Char('/') + name, bytes))
                          : QUrl::fromLocalFile(writeAudio(name, bytes));
        for (int hop = 1; hop <= redirects; ++hop) {
            LoopbackHttpServer::Reply redirect{302, "", "text/plain", 0, {{"Location", uri.path().toUtf8()}}};
            _server->on("GET", QStringLiteral("/r/%1").arg(hop), redirect);
            uri.setPath(QStringLiteral("/r/%1").arg(hop));
        }
        QSignalSpy states(_player.get(), &AudioPlayer::playerStateChanged);
        QSignalSpy positions(_player.get(), &AudioPlayer::positionChanged);

        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QVERIFY(!_player->playing());

        runTask(_player->play());
        QVERIFY(_player->playing());
        waitForState(ProcessingState::Completed);
        if (name.endsWith(QStringLiteral(".wav"))) {
            QVERIFY(_player->duration());
            QVERIFY(qAbs(_player->duration()->count() - 600) < 80);
        }
        QVERIFY(!_player->playing());
        QVERIFY(!positions.isEmpty());
        QVERIFY(positions.last().at(0).value<std::chrono::milliseconds>() > 0ms);
        QCOMPARE(states.last().at(0).value<AudioPlayerState>().processingState, ProcessingState::Completed);
    }

    void sourcesThatCannotPlayFailTheLoad_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file that is not audio") << "junk";
        QTest::newRow("a missing file") << "missing";
        QTest::newRow("a stream answering 404") << "404";
    }

    void sourcesThatCannotPlayFailTheLoad() {
        QFETCH(QString, kind);
        QUrl uri;
        if (kind == QStringLiteral("junk")) {
            uri = QUrl::fromLocalFile(writeAudio(QStringLiteral("junk.mp3"), QByteArray(70000, 'j')));
        } else if (kind == QStringLiteral("missing")) {
            uri = QUrl::fromLocalFile(_dataHome->filePath(QStringLiteral("missing.mp3")));
        } else {
            uri = QUrl(_server->origin() + QStringLiteral("/nothing.mp3"));
        }
        QSignalSpy errors(_player.get(), &AudioPlayer::errorOccurred);
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(_player->setAudioSource(
                                                           AudioSource{uri, QStringLiteral("track-1")})));
        QVERIFY(!errors.isEmpty());
        QCOMPARE(_player->processingState(), ProcessingState::Idle);
    }

    void stopUnloadsAndTheSameSourceLoadsAgain() {
        const QUrl uri =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"), audio_fixtures::sineWav(600ms)));
        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        runTask(_player->play());
        runTask(_player->stop());
        QCOMPARE(_player->playerState(), (AudioPlayerState{false, ProcessingState::Idle}));

        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        // 0.4 has no exact float: the venue state reports the volume as it was set.
        runTask(_player->setVolume(0.4));
        QCOMPARE(_player->volume(), 0.4);
    }

    void aNewLoadInterruptsAPendingOne() {
        const QUrl first = QUrl(serveAudio(QStringLiteral("/slow.wav"), audio_fixtures::sineWav(600ms)));
        const QUrl second =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"), audio_fixtures::sineWav(600ms)));
        QCoro::Task<void> pending = _player->setAudioSource(AudioSource{first, QStringLiteral("track-1")});
        runTask(_player->setAudioSource(AudioSource{second, QStringLiteral("track-2")}));
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(std::move(pending)));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
    }

    // Qt reports the old source as loaded at once when a new one is set on a player that plays or
    // is paused, and only then loads the new one. Ready must mean the new source, and a play
    // right after it must be heard.
    void aSourceSetOverAPlayingOrPausedOneIsReadyOnlyWhenItLoaded_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("over a playing source") << false;
        QTest::newRow("over a paused source") << true;
    }

    void aSourceSetOverAPlayingOrPausedOneIsReadyOnlyWhenItLoaded() {
        QFETCH(bool, paused);
        const QUrl first =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("long.wav"), audio_fixtures::sineWav(3000ms)));
        const QUrl second =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("short.wav"), audio_fixtures::sineWav(1200ms)));
        runTask(_player->setAudioSource(AudioSource{first, QStringLiteral("track-1")}));
        runTask(_player->play());
        QTRY_VERIFY(_player->position() > 100ms);
        if (paused) {
            runTask(_player->pause());
        }

        runTask(_player->setAudioSource(AudioSource{second, QStringLiteral("track-2")}));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QVERIFY(_player->duration());
        QVERIFY2(qAbs(_player->duration()->count() - 1200) < 80,
                 qPrintable(QString::number(_player->duration()->count())));

        runTask(_player->play());
        QVERIFY(_player->playing());
        QTRY_VERIFY(_player->position() > 100ms);
        waitForState(ProcessingState::Completed);
    }

    // The coordinator moves on to the next track from within the error signal of the failed one.
    void aLoadStartedByAnErrorListenerIsNotFailedByThatError() {
        const QUrl junk = QUrl::fromLocalFile(writeAudio(QStringLiteral("junk.mp3"), QByteArray(70000, 'j')));
        const QUrl tone =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"), audio_fixtures::sineWav(600ms)));
        std::optional<QCoro::Task<void>> next;
        connect(_player.get(), &AudioPlayer::errorOccurred, this, [&] {
            if (!next) {
                next = _player->setAudioSource(AudioSource{tone, QStringLiteral("track-2")});
            }
        });
        try {
            runTask(_player->setAudioSource(AudioSource{junk, QStringLiteral("track-1")}));
            QFAIL("the junk loaded");
        } catch (const AudioPlayerException &failure) {
            QVERIFY2(failure.code() != -1, failure.what()); // its own error, not "interrupted"
        }
        QVERIFY(next);
        runTask(std::move(*next));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
    }

    // An error the framework posted for a source before the next load began is still on its way
    // to the UI thread when that load starts: it belongs to the old source and must be dropped.
    void anErrorOfAnEarlierSourceStillQueuedNeverFailsTheNextLoad() {
        const QUrl junk = QUrl::fromLocalFile(writeAudio(QStringLiteral("junk.mp3"), QByteArray(70000, 'j')));
        const QUrl tone =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"), audio_fixtures::sineWav(600ms)));
        QSignalSpy errors(_player.get(), &AudioPlayer::errorOccurred);
        QCoro::Task<void> failing = _player->setAudioSource(AudioSource{junk, QStringLiteral("track-1")});
        // The event loop held still: the junk's error is posted, not delivered.
        QThread::msleep(500);
        QCoro::Task<void> next = _player->setAudioSource(AudioSource{tone, QStringLiteral("track-2")});
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(std::move(failing)));
        runTask(std::move(next));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).value<AudioPlayerError>().message));
    }

    // The media URL policy checks every hop of a stream's redirects before the address reaches
    // the player; one the server answers later with is refused, never followed unchecked.
    void aRedirectMetByTheFrameworkIsNotFollowed() {
        const QString target = serveAudio(QStringLiteral("/audio/1.wav"), audio_fixtures::sineWav(600ms));
        _server->on("GET", QStringLiteral("/moved.wav"),
                    LoopbackHttpServer::Reply{
                        302, "", "text/plain", 0, {{"Location", QUrl(target).path().toUtf8()}}});
        GstAudioPlayer unchecked([](QUrl address) -> QCoro::Task<QUrl> { co_return address; });
        QSignalSpy errors(&unchecked, &AudioPlayer::errorOccurred);

        QVERIFY_THROWS_EXCEPTION(
            AudioPlayerException,
            runTask(unchecked.setAudioSource(AudioSource{
                QUrl(_server->origin() + QStringLiteral("/moved.wav")), QStringLiteral("track-1")})));

        QVERIFY(!errors.isEmpty());
        QCOMPARE(_server->requestsTo(QStringLiteral("/audio/1.wav")).size(), 0);
        runTask(unchecked.dispose());
    }

    // A host that takes its time must not hold up the UI thread: the load waits on the bus, and a
    // stop or a dispose lets go of it at once.
    void aStreamThatDoesNotAnswerHoldsNothingUp_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("stopped") << false;
        QTest::newRow("disposed") << true;
    }

    void aStreamThatDoesNotAnswerHoldsNothingUp() {
        QFETCH(bool, dispose);
        LoopbackHttpServer::Reply late;
        late.body = audio_fixtures::sineWav(600ms);
        late.contentType = "audio/wav";
        late.delayMs = 20000;
        _server->on("GET", QStringLiteral("/late.wav"), late);
        // Straight to the framework: the app's own resolver would wait for the answer itself.
        GstAudioPlayer player([](QUrl address) -> QCoro::Task<QUrl> { co_return address; });
        QCoro::Task<void> pending = player.setAudioSource(
            AudioSource{QUrl(_server->origin() + QStringLiteral("/late.wav")), QStringLiteral("track-1")});
        QTRY_COMPARE(_server->requestsTo(QStringLiteral("/late.wav")).size(), 1);
        QCOMPARE(player.processingState(), ProcessingState::Loading);

        QElapsedTimer clock;
        clock.start();
        runTask(dispose ? player.dispose() : player.stop());
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(std::move(pending)));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(player.playerState(), (AudioPlayerState{false, ProcessingState::Idle}));
        if (dispose) {
            QVERIFY_THROWS_EXCEPTION(AudioPlayerException,
                                     runTask(player.setAudioSource(AudioSource{
                                         QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"),
                                                                        audio_fixtures::sineWav(600ms))),
                                         QStringLiteral("track-2")})));
        }
    }

    // The stall rule of the coordinator reads "buffering while playing": a stream that stops
    // delivering mid-track must say so, not stay ready in silence.
    void aStreamThatStallsMidTrackIsBufferingWhilePlaying() {
        const QByteArray wav = audio_fixtures::sineWav(10s);
        const StallingHost host(wav, wav.size() * 4 / 10);
        runTask(_player->setAudioSource(AudioSource{host.url(), QStringLiteral("track-1")}));
        waitForState(ProcessingState::Ready);

        runTask(_player->play());

        waitForState(ProcessingState::Buffering, 12000);
        QVERIFY(_player->playing());
        // Mid-track: after sound, and short of the data sent (an idle null sink takes in up to
        // 2 s ahead of what it has played).
        QVERIFY2(_player->position() > 0ms && _player->position() < 4000ms,
                 qPrintable(QString::number(_player->position().count())));
    }

    // A seek runs off the UI thread; the source plays on from where it asked, after the end too
    // (the coordinator replays the current track with a seek to its start).
    void aSeekPlaysOnFromThere_data() {
        QTest::addColumn<bool>("afterTheEnd");
        QTest::newRow("while paused") << false;
        QTest::newRow("after the end") << true;
    }

    void aSeekPlaysOnFromThere() {
        QFETCH(bool, afterTheEnd);
        const QUrl uri =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("long.wav"), audio_fixtures::sineWav(3000ms)));
        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        if (afterTheEnd) {
            runTask(_player->seek(2500ms));
            runTask(_player->play());
            waitForState(ProcessingState::Completed);
            QVERIFY(!_player->playing());
        }

        runTask(_player->seek(2000ms));
        QCOMPARE(_player->position(), 2000ms);
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QSignalSpy positions(_player.get(), &AudioPlayer::positionChanged);
        runTask(_player->play());
        QVERIFY(_player->playing());
        waitForState(ProcessingState::Completed);
        QVERIFY(!positions.isEmpty());
        for (const QList<QVariant> &position : std::as_const(positions)) {
            QVERIFY2(position.at(0).value<std::chrono::milliseconds>() >= 2000ms,
                     qPrintable(QString::number(position.at(0).value<std::chrono::milliseconds>().count())));
        }
        QVERIFY(_player->position() >= 2900ms);
    }

    // What shows the position counts whole seconds: the player reads it as each second begins,
    // so that the shown second changes on time, and seldom in between, where a read costs a
    // wakeup and shows nothing new.
    void thePositionIsReportedAsEachSecondBegins() {
        const QUrl uri =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("long.wav"), audio_fixtures::sineWav(4000ms)));
        runTask(_player->setAudioSource(AudioSource{uri, QStringLiteral("track-1")}));
        QList<qint64> whilePlaying;
        const QObject scope;
        connect(_player.get(), &AudioPlayer::positionChanged, &scope,
                [&](std::chrono::milliseconds position) {
                    if (_player->playing()) {
                        whilePlaying.append(position.count());
                    }
                });
        runTask(_player->play());
        waitForState(ProcessingState::Completed);

        QStringList shown;
        for (const qint64 position : std::as_const(whilePlaying)) {
            shown << QString::number(position);
        }
        const QString reads = shown.join(QLatin1Char(' '));
        for (const qint64 second : {1000, 2000, 3000}) {
            QVERIFY2(std::any_of(
                         whilePlaying.begin(), whilePlaying.end(),
                         [second](qint64 position) { return position >= second && position < second + 300; }),
                     qPrintable(QStringLiteral("second %1 not read as it began: %2").arg(second).arg(reads)));
        }
        // Within the first second the reads may fall anywhere: the audio starts a moment after
        // play(), and its clock settles meanwhile.
        const auto afterTheFirst = std::count_if(whilePlaying.begin(), whilePlaying.end(),
                                                 [](qint64 position) { return position >= 1000; });
        QVERIFY2(afterTheFirst <= 2 * 3 + 1, qPrintable(reads));
    }

    // Every source gets a pipeline of its own, torn down off the UI thread: weeks of track changes
    // must leave none behind. A pipeline left over holds streaming threads and open files.
    void aHundredLoadsLeaveNoPipelineBehind() {
        const QUrl tones[] = {
            QUrl::fromLocalFile(writeAudio(QStringLiteral("a.wav"), audio_fixtures::sineWav(600ms))),
            QUrl::fromLocalFile(writeAudio(QStringLiteral("b.wav"), audio_fixtures::sineWav(600ms)))};
        const auto census = [] {
            return std::pair(QDir(QStringLiteral("/proc/self/task")).count(),
                             QDir(QStringLiteral("/proc/self/fd")).count());
        };
        const auto changeTracks = [&](int count) {
            for (int change = 0; change < count; ++change) {
                runTask(_player->setAudioSource(AudioSource{tones[change % 2], QStringLiteral("track-1")}));
                runTask(_player->play());
            }
            runTask(_player->stop());
        };
        // The sound server's connection and the worker threads come with the first changes.
        changeTracks(5);
        QTest::qWait(500);
        const auto before = census();

        changeTracks(100);

        // Slack for a worker thread that has not expired yet.
        const auto left = [&] {
            const auto now = census();
            return QStringLiteral("threads %1 → %2, open files %3 → %4")
                .arg(before.first)
                .arg(now.first)
                .arg(before.second)
                .arg(now.second);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(census().first <= before.first + 2 && census().second <= before.second,
                                  qPrintable(left()), 5000);
        qInfo().noquote() << left();
    }

    // ---- joins and fades, heard at the sink ----

    // Each source is of one level of its own: at the sink, a gap is a run of samples under both,
    // and the order of the levels is the order of the sources. A compressed source is a tone
    // whose crests are at its level, and a gap a run of samples near zero. MP3's encoder pads
    // each source with silence the framework does not trim (about 30 ms).
    void queuedSourcesJoinWithoutAGap_data() {
        QTest::addColumn<bool>("streams");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("paddingMs");
        QTest::newRow("cached files") << false << "wav" << 0;
        QTest::newRow("streams after a cached file") << true << "wav" << 0;
        QTest::newRow("cached MP3 files") << false << "mp3" << 40;
        QTest::newRow("cached Ogg Vorbis files") << false << "ogg" << 0;
    }

    void queuedSourcesJoinWithoutAGap() {
        QFETCH(bool, streams);
        QFETCH(QString, format);
        QFETCH(int, paddingMs);
        const qint16 levels[] = {6000, 9000, 12000};
        const bool tones = format != QStringLiteral("wav");
        QList<QUrl> uris;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("level-%1.%2").arg(i).arg(format);
            if (tones) {
                uris.append(QUrl::fromLocalFile(encodeTone(name, levels[i])));
                continue;
            }
            const QByteArray bytes = audio_fixtures::levelWav(3s, levels[i]);
            uris.append(streams && i > 0 ? QUrl(serveAudio(QLatin1Char('/') + name, bytes))
                                         : QUrl::fromLocalFile(writeAudio(name, bytes)));
        }
        SinkRecording recording;
        QVERIFY(recording.started());
        QStringList started;
        QList<std::chrono::milliseconds> positionsAtStart;
        connect(_player.get(), &AudioPlayer::queuedSourceStarted, this, [&](const QString &tag) {
            started.append(tag);
            positionsAtStart.append(_player->position());
            if (started.size() == 1) {
                runTask(_player->queueNext(AudioSource{uris[2], QStringLiteral("track-3")}));
            }
        });

        runTask(_player->setAudioSource(AudioSource{uris[0], QStringLiteral("track-1")}));
        runTask(_player->queueNext(AudioSource{uris[1], QStringLiteral("track-2")}));
        runTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 8000);
        QCOMPARE(_player->playerState(), (AudioPlayerState{true, ProcessingState::Ready}));
        waitForState(ProcessingState::Completed, 12000);
        QTest::qWait(300); // the sink plays out what it holds

        QCOMPARE(started, (QStringList{QStringLiteral("track-2"), QStringLiteral("track-3")}));
        for (const std::chrono::milliseconds position : std::as_const(positionsAtStart)) {
            QVERIFY2(position < 300ms, qPrintable(QString::number(position.count())));
        }
        QVERIFY(_player->duration());
        QVERIFY2(qAbs(_player->duration()->count() - 3000) < 80,
                 qPrintable(QString::number(_player->duration()->count())));
        QVERIFY(_player->position() >= 2900ms);

        const QList<qint16> &samples = recording.samples();
        const auto [first, end] = loudSpan(samples, 1);
        // Where each source's level begins (a tone's: its first crest above the one before it
        // could reach), and the longest stretch under all of them.
        const auto levelFrom = [&](int i) {
            const auto isOf = [&](qint16 sample) {
                return tones ? qAbs(sample) > (levels[i - 1] + levels[i]) / 2
                             : qAbs(sample - levels[i]) < 500;
            };
            return std::find_if(samples.begin() + first, samples.begin() + end, isOf) - samples.begin();
        };
        const qsizetype joins[] = {levelFrom(1), levelFrom(2)};
        QVERIFY(first < joins[0] && joins[0] < joins[1] && joins[1] < end);
        const qsizetype gaps[] = {
            longestRunUnder(samples, joins[0] - 4410, joins[0] + 4410, tones ? 100 : levels[0] - 500),
            longestRunUnder(samples, joins[1] - 4410, joins[1] + 4410, tones ? 100 : levels[1] - 500)};
        const qsizetype lost = 3 * 3 * SinkRecording::kRate - (end - first);
        qInfo().noquote() << QStringLiteral("silence at the joins %1 ms and %2 ms; samples lost over three "
                                            "sources %3; largest step %4")
                                 .arg(msOf(gaps[0]))
                                 .arg(msOf(gaps[1]))
                                 .arg(lost)
                                 .arg(largestStep(QList<qint16>(samples.begin() + first + 10000,
                                                                samples.begin() + end - 10))
                                          .first);
        // A step from one level to the next is all there is between them.
        const qsizetype padding = SinkRecording::kRate * paddingMs / 1000;
        QVERIFY2(gaps[0] <= padding + 1 && gaps[1] <= padding + 1,
                 qPrintable(QStringLiteral("%1 / %2 samples").arg(gaps[0]).arg(gaps[1])));
        // The first milliseconds of a source are kept silent: the sink drops some when it starts.
        // The padding at the two joins plays on top.
        QVERIFY2(-2 * padding - SinkRecording::kRate * 3 / 100 < lost &&
                     lost < SinkRecording::kRate * 3 / 100,
                 qPrintable(QString::number(lost)));
    }

    // Withdrawn in time or too late, or failing before it begins, the source handed over never
    // plays: the current one completes, as it does when nothing follows, and the coordinator
    // moves on by its usual way.
    void aSourceThatDoesNotFollowLetsTheCurrentOneComplete_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("change");
        QTest::newRow("withdrawn early") << "level"
                                         << "withdraw early";
        QTest::newRow("withdrawn once playbin took it") << "level"
                                                        << "withdraw late";
        QTest::newRow("replaced once playbin took it") << "level"
                                                       << "replace late";
        QTest::newRow("a file that is not audio") << "junk"
                                                  << "";
        QTest::newRow("a missing file") << "missing"
                                        << "";
        QTest::newRow("a stream answering 404") << "404"
                                                << "";
    }

    void aSourceThatDoesNotFollowLetsTheCurrentOneComplete() {
        QFETCH(QString, next);
        QFETCH(QString, change);
        const QUrl current = QUrl::fromLocalFile(
            writeAudio(QStringLiteral("current.wav"), audio_fixtures::levelWav(3s, 6000)));
        const QUrl other =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("other.wav"), audio_fixtures::levelWav(3s, 9000)));
        QUrl following = other;
        if (next == QStringLiteral("junk")) {
            following = QUrl::fromLocalFile(writeAudio(QStringLiteral("junk.mp3"), QByteArray(70000, 'j')));
        } else if (next == QStringLiteral("missing")) {
            following = QUrl::fromLocalFile(_dataHome->filePath(QStringLiteral("missing.wav")));
        } else if (next == QStringLiteral("404")) {
            following = QUrl(_server->origin() + QStringLiteral("/nothing.wav"));
        }
        SinkRecording recording;
        QVERIFY(recording.started());
        QSignalSpy started(_player.get(), &AudioPlayer::queuedSourceStarted);
        QSignalSpy errors(_player.get(), &AudioPlayer::errorOccurred);

        runTask(_player->setAudioSource(AudioSource{current, QStringLiteral("track-1")}));
        runTask(_player->queueNext(AudioSource{following, QStringLiteral("track-2")}));
        if (change == QStringLiteral("withdraw early")) {
            runTask(_player->queueNext(std::nullopt));
        }
        runTask(_player->play());
        if (change.endsWith(QStringLiteral("late"))) {
            // Playbin takes the next address about a second before the end of the current one.
            // The position is read as each second begins: the rest goes by the wall clock.
            QTRY_VERIFY_WITH_TIMEOUT(_player->position() >= 2000ms, 5000);
            QTest::qWait(700);
            runTask(_player->queueNext(change.startsWith(QStringLiteral("replace"))
                                           ? std::optional(AudioSource{current, QStringLiteral("track-3")})
                                           : std::nullopt));
        }

        waitForState(ProcessingState::Completed, 8000);
        QTest::qWait(300);
        QVERIFY(!_player->playing());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).value<AudioPlayerError>().message));
        QVERIFY2(started.isEmpty(), qPrintable(started.value(0).value(0).toString()));
        const QList<qint16> &samples = recording.samples();
        const auto [first, end] = loudSpan(samples, 1);
        // The first milliseconds of a source are kept silent: the sink drops some when it starts.
        QVERIFY2(qAbs(end - first - 3 * SinkRecording::kRate) < SinkRecording::kRate * 3 / 100,
                 qPrintable(QStringLiteral("%1 ms heard").arg(msOf(end - first))));
        QVERIFY(std::none_of(samples.begin(), samples.end(), [](qint16 sample) { return sample > 7000; }));
    }

    // Playbin seeks in the source it has taken for the next one: a seek in its last second must
    // stay in the current source, and the next one still follows it.
    void aSeekAfterTheNextSourceWasTakenStaysInTheCurrentOne() {
        const QUrl current = QUrl::fromLocalFile(
            writeAudio(QStringLiteral("current.wav"), audio_fixtures::levelWav(3s, 6000)));
        const QUrl next =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("next.wav"), audio_fixtures::levelWav(3s, 9000)));
        QSignalSpy started(_player.get(), &AudioPlayer::queuedSourceStarted);
        runTask(_player->setAudioSource(AudioSource{current, QStringLiteral("track-1")}));
        runTask(_player->queueNext(AudioSource{next, QStringLiteral("track-2")}));
        runTask(_player->play());
        QTRY_VERIFY_WITH_TIMEOUT(_player->position() >= 2000ms, 5000);
        QTest::qWait(700);

        runTask(_player->seek(1000ms));
        QCOMPARE(_player->playerState(), (AudioPlayerState{true, ProcessingState::Ready}));
        QTest::qWait(800);
        QVERIFY2(started.isEmpty(), "the seek went into the next source");
        QVERIFY2(_player->position() >= 1000ms && _player->position() < 2500ms,
                 qPrintable(QString::number(_player->position().count())));

        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 5000);
        QCOMPARE(started.first().first().toString(), QStringLiteral("track-2"));
        QVERIFY(_player->playing());
        waitForState(ProcessingState::Completed, 8000);
    }

    // Pause, stop and a load over a playing source fade; a pause resumes where its fade began. At
    // the sink no step is larger than a fade's, and the state follows each request at once.
    void changesWhilePlayingFadeWithoutAClick_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("pause and resume") << "pause";
        QTest::newRow("pause and play again during the fade") << "pause-play";
        QTest::newRow("stop") << "stop";
        QTest::newRow("a load over it") << "load";
    }

    void changesWhilePlayingFadeWithoutAClick() {
        QFETCH(QString, change);
        const QUrl first =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("first.wav"), audio_fixtures::levelWav(5s, 8000)));
        const QUrl second = QUrl::fromLocalFile(
            writeAudio(QStringLiteral("second.wav"), audio_fixtures::levelWav(5s, 12000)));
        SinkRecording recording;
        QVERIFY(recording.started());
        runTask(_player->setAudioSource(AudioSource{first, QStringLiteral("track-1")}));
        runTask(_player->play());
        QTRY_VERIFY_WITH_TIMEOUT(_player->position() > 1000ms, 5000);

        if (change.startsWith(QStringLiteral("pause"))) {
            const std::chrono::milliseconds pausedAt = _player->position();
            runTask(_player->pause());
            QCOMPARE(_player->playerState(), (AudioPlayerState{false, ProcessingState::Ready}));
            if (change == QStringLiteral("pause-play")) {
                QTest::qWait(50);
                runTask(_player->play());
                QVERIFY(_player->playing());
            } else {
                QTest::qWait(800);
                // Where the fade began: at most what the sink held ahead of the position.
                QVERIFY2(
                    _player->position() >= pausedAt && _player->position() < pausedAt + 1000ms,
                    qPrintable(
                        QStringLiteral("%1 → %2").arg(pausedAt.count()).arg(_player->position().count())));
                runTask(_player->play());
            }
            QTest::qWait(800);
        } else if (change == QStringLiteral("stop")) {
            runTask(_player->stop());
            QCOMPARE(_player->playerState(), (AudioPlayerState{false, ProcessingState::Idle}));
            QTest::qWait(800);
        } else {
            runTask(_player->setAudioSource(AudioSource{second, QStringLiteral("track-2")}));
            QCOMPARE(_player->playerState(), (AudioPlayerState{false, ProcessingState::Ready}));
            runTask(_player->play());
            QTest::qWait(800);
        }

        const QList<qint16> &samples = recording.samples();
        QVERIFY(samples.size() > SinkRecording::kRate);
        QVERIFY(std::any_of(samples.begin(), samples.end(), [](qint16 sample) { return sample > 7000; }));
        const qsizetype from = 0;
        const auto [step, at] = largestStep(samples);
        qInfo().noquote() << QStringLiteral("largest step %1 (a fade of 8000 in %2 ms goes %3 a sample)")
                                 .arg(step)
                                 .arg(GstAudioPlayer::kFadeLength.count())
                                 .arg(8000.0 * 1000 /
                                      (GstAudioPlayer::kFadeLength.count() * SinkRecording::kRate));
        // Two fades at once (one source out, the next in) still step by a few units: a click steps
        // by the level itself.
        QVERIFY2(step < 50, qPrintable(QStringLiteral("a step of %1 (%2 → %3) at %4 ms of %5 ms recorded")
                                           .arg(step)
                                           .arg(samples[from + at - 1])
                                           .arg(samples[from + at])
                                           .arg(msOf(from + at))
                                           .arg(msOf(samples.size()))));
    }

    // Released mid-fade, the player leaves nothing behind and holds nothing up.
    void aPlayerDisposedDuringAFadeLeavesNothingBehind_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a pause") << "pause";
        QTest::newRow("a stop") << "stop";
        QTest::newRow("a load over it") << "load";
    }

    void aPlayerDisposedDuringAFadeLeavesNothingBehind() {
        QFETCH(QString, change);
        const QUrl tone =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("tone.wav"), audio_fixtures::sineWav(5s)));
        const auto census = [] {
            return std::pair(QDir(QStringLiteral("/proc/self/task")).count(),
                             QDir(QStringLiteral("/proc/self/fd")).count());
        };
        const auto fadeAndDispose = [&] {
            GstAudioPlayer player(resolveStreamAddress);
            runTask(player.setAudioSource(AudioSource{tone, QStringLiteral("track-1")}));
            runTask(player.play());
            QTRY_VERIFY(player.position() > 300ms);
            if (change == QStringLiteral("pause")) {
                runTask(player.pause());
            } else if (change == QStringLiteral("stop")) {
                runTask(player.stop());
            } else {
                runTask(player.setAudioSource(AudioSource{tone, QStringLiteral("track-2")}));
            }
            QElapsedTimer clock;
            clock.start();
            runTask(player.dispose());
            QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        };
        // The sound server's connection and the worker threads come with the first rounds.
        fadeAndDispose();
        QTest::qWait(1000);
        const auto before = census();

        for (int round = 0; round < 5; ++round) {
            fadeAndDispose();
        }
        const auto left = [&] {
            const auto now = census();
            return QStringLiteral("threads %1 → %2, open files %3 → %4")
                .arg(before.first)
                .arg(now.first)
                .arg(before.second)
                .arg(now.second);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(census().first <= before.first + 2 && census().second <= before.second,
                                  qPrintable(left()), 5000);
    }

    // The controller's preview plays through a player of its own beside the venue's.
    void aSecondPlayerPlaysBesideTheFirst() {
        const QUrl music =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("music.wav"), audio_fixtures::sineWav(5s)));
        const QUrl preview =
            QUrl::fromLocalFile(writeAudio(QStringLiteral("preview.wav"), audio_fixtures::sineWav(3s)));
        runTask(_player->setAudioSource(AudioSource{music, QStringLiteral("track-1")}));
        runTask(_player->play());

        auto second = std::make_unique<GstAudioPlayer>(resolveStreamAddress);
        runTask(second->setAudioSource(AudioSource{preview, QStringLiteral("preview")}));
        runTask(second->play());
        QTRY_VERIFY(second->position() > 500ms);
        runTask(second->stop());
        QCOMPARE(second->playerState(), (AudioPlayerState{false, ProcessingState::Idle}));
        runTask(second->dispose());
        second.reset();

        const std::chrono::milliseconds position = _player->position();
        QTRY_VERIFY(_player->position() > position + 300ms);
        QCOMPARE(_player->playerState(), (AudioPlayerState{true, ProcessingState::Ready}));
    }

    // ---- with the coordinator ----

    void theCoordinatorAdvancesByItselfToThePrefetchedFile() {
        FakePlayerRepository repository;
        const std::unique_ptr<HttpClient> api = loopbackApi();
        repository.http = api.get();
        const PlayerTrackPayload first =
            track(1, serveAudio(QStringLiteral("/audio/1.wav"), audio_fixtures::sineWav(1s)), 1);
        const PlayerTrackPayload second =
            track(2, serveAudio(QStringLiteral("/audio/2.wav"), audio_fixtures::sineWav(1s)), 1);
        repository.nextTracks = {first};
        repository.nextAfterStart = [second](qint64 started) {
            return started == 1 ? std::optional(second) : std::nullopt;
        };
        PlaybackCoordinator coordinator(&repository, _player.get(), {}, {});
        runTask(coordinator.bootstrap());
        runTask(coordinator.prepareQueue());
        QVERIFY(_log->contains(QStringLiteral("🎵 source set · #1 · 🌐 stream · await decoder…")));
        runTask(coordinator.userPressedPlayOrResume());
        QTRY_VERIFY_WITH_TIMEOUT(_log->contains(QStringLiteral("💾 ✅ cache download done · id=2")), 5000);

        QTRY_COMPARE_WITH_TIMEOUT(coordinator.currentTrackId(), 2, 8000);
        QTRY_VERIFY(_player->playing());
        QVERIFY(_log->contains(QStringLiteral("🎵 ⏭️ auto-advance · #2 · Track 2")));
        QVERIFY(_log->contains(QStringLiteral("🎵 source set · #2 · 📁 file · await decoder…")));
        QVERIFY(coordinator.localFilePath());
        QTRY_VERIFY(repository.calls.contains(QStringLiteral("heartbeat:finished:1")));
        runTask(coordinator.dispose());
        _player.reset(); // disposed by the coordinator
    }

    void aDamagedCachedFileFallsBackToTheStream() {
        FakePlayerRepository repository;
        const std::unique_ptr<HttpClient> api = loopbackApi();
        repository.http = api.get();
        const PlayerTrackPayload record =
            track(5, serveAudio(QStringLiteral("/audio/5.wav"), audio_fixtures::sineWav(1s)), 1);
        repository.nextTracks = {record};
        PlaybackCoordinator coordinator(&repository, _player.get(), {}, {});
        runTask(coordinator.bootstrap());
        const QString damaged =
            audio_fixtures::cacheCompleteTrack(coordinator.diskCache(), record, QByteArray(70000, 'x'));

        runTask(coordinator.prepareQueue());

        QVERIFY(_log->contains(QStringLiteral("🎵 ⚠️ file open failed · #5 · ")));
        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QVERIFY(!coordinator.localFilePath());
        QVERIFY(!QFile::exists(damaged));
        runTask(coordinator.userPressedPlayOrResume());
        QTRY_VERIFY_WITH_TIMEOUT(_player->processingState() == ProcessingState::Completed, 8000);
    }

    // The storage answers a stream's https address with a redirect to plain http. The player
    // refuses it as the download does: nothing is asked of the http address, and the cached track
    // plays on.
    void anHttpsStreamRedirectedToHttpGivesWayToACachedTrack() {
        const QString target = serveAudio(QStringLiteral("/audio/2.wav"), audio_fixtures::sineWav(1s));
        const RedirectingTlsHost host(target);
        QVERIFY2(host.listening(), "openssl could not make a certificate");
        FakePlayerRepository repository;
        HttpClientOptions options;
        options.baseUrl = host.origin() + QStringLiteral("/api");
        HttpClient api(options);
        repository.http = &api;
        const PlayerTrackPayload cached = track(1, host.origin() + QStringLiteral("/audio/1.wav"), 1);
        const PlayerTrackPayload redirected = track(2, host.origin() + QStringLiteral("/audio/2.wav"), 1);
        repository.nextTracks = {cached};
        repository.nextAfterStart = [redirected](qint64 started) {
            return started == 1 ? std::optional(redirected) : std::nullopt;
        };
        PlaybackCoordinator coordinator(&repository, _player.get(), {}, {});
        runTask(coordinator.bootstrap());
        audio_fixtures::cacheCompleteTrack(coordinator.diskCache(), cached, audio_fixtures::sineWav(1s));
        runTask(coordinator.prepareQueue());
        runTask(coordinator.userPressedPlayOrResume());
        QTRY_VERIFY_WITH_TIMEOUT(_log->contains(QStringLiteral("💾 ❌ cache download failed · id=2 · ")), 8000);

        try {
            runTask(coordinator.skipToNext(), 30s);
        } catch (const AudioPlayerException &) {
        }

        QVERIFY(_log->contains(QStringLiteral(
            "💾 ❌ cache download failed · id=2 · ApiException [connectionError]: Insecure redirect")));
        QVERIFY2(_log->contains(QStringLiteral(
                     "🎵 ❌ setAudioSource failed · #2 · ApiException [connectionError]: Insecure redirect")),
                 qPrintable(_log->lines().filter(QStringLiteral("#2")).join(QLatin1Char('\n'))));
        QCOMPARE(coordinator.currentTrackId(), 1);
        QVERIFY(coordinator.localFilePath());
        QTRY_VERIFY(_player->playing());
        QCOMPARE(_server->requestsTo(QStringLiteral("/audio/2.wav")).size(), 0);
        // The download, the stream handed over to follow the current track, and the stream loaded.
        QCOMPARE(host.requests(), 3);
        runTask(coordinator.dispose());
        _player.reset(); // disposed by the coordinator
    }

    void aTaggedMp3GivesItsTitleAndCover() {
        FakePlayerRepository repository;
        const PlayerTrackPayload record =
            track(6, QStringLiteral("http://127.0.0.1:9/6.mp3"), std::nullopt, " ");
        repository.nextTracks = {record};
        PlaybackCoordinator coordinator(&repository, _player.get(), {}, {});
        runTask(coordinator.bootstrap());
        const QString path = audio_fixtures::cacheCompleteTrack(coordinator.diskCache(), record, {});
        const QByteArray png = audio_fixtures::pictureBytes(QSize(4, 4));
        audio_fixtures::writeTaggedMp3(path, QStringLiteral("Morning Walk"), {png}, 200);

        runTask(coordinator.prepareQueue());

        QCOMPARE(_player->processingState(), ProcessingState::Ready);
        QCOMPARE(coordinator.localFilePath(), path);
        QCOMPARE(coordinator.displayTitle(), QStringLiteral("Morning Walk"));
        QCOMPARE(coordinator.embeddedCover().value_or(QByteArray()), png);
    }
};

QTEST_GUILESS_MAIN(TestGstAudioPlayer)
#include "test_gst_audio_player.moc"
