#include "log_file_sink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kMask = QStringLiteral("[redacted]");

// The value of an Authorization header ("Bearer x", "Basic x" or "x"), in "Authorization: ...",
// "authorization=..." or JSON.
const QRegularExpression
    kAuthorization(QStringLiteral(R"((\bauthorization\\?"?\s*[:=]\s*\\?"?)(?:[a-z]+\s+)?[^\s"\\,;}]+)"),
                   QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kBearer(QStringLiteral(R"((\bbearer\s+)[\w\-.~+/|=%]+)"),
                                 QRegularExpression::CaseInsensitiveOption);
// A JSON string under a key that names a password, token or secret; also as quoted by QDebug.
const QRegularExpression
    kJsonSecret(QStringLiteral(R"((\\?"\w*(?:password|token|secret)\w*\\?"\s*:\s*\\?")(?:[^"\\]|\\[^"])*)"),
                QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kQuery(QStringLiteral(R"(\?([^\s"'<>#]+))"));
// The keys that make a query a credential: presigned storage URLs (S3, GCS, CloudFront, ours)
// and tokens passed as parameters.
const QRegularExpression kSecretQueryKey(
    QStringLiteral(R"((?:^|[&;])(?:x-amz-[\w-]+|x-goog-[\w-]+|signature|sig|expires|key-pair-id|policy|)"
                   R"(\w*token|\w*password)=)"),
    QRegularExpression::CaseInsensitiveOption);

QString withoutSecretQueries(const QString &text) {
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = kQuery.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!kSecretQueryKey.match(match.captured(1)).hasMatch()) {
            continue;
        }
        result += QStringView(text).mid(copied, match.capturedStart(1) - copied);
        result += kMask;
        copied = match.capturedEnd(1);
    }
    return copied == 0 ? text : result + text.sliced(copied);
}

// The last line of defence: the app never means to log these, but a server's error body or a
// library's warning may carry one.
QString maskSecrets(QString text) {
    const QString masked = QStringLiteral("\\1") + kMask;
    text.replace(kAuthorization, masked);
    text.replace(kBearer, masked);
    text.replace(kJsonSecret, masked);
    return withoutSecretQueries(text);
}

char levelLetter(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

} // namespace

// The message handler's side of the sink: the installed sink and the handler before it.
struct LogFileSinkHandler {
    static inline QMutex mutex;
    static inline LogFileSink *sink = nullptr;
    static inline QtMessageHandler previous = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // Masked once, for the file and for stderr alike: a supervisor forwards stderr to the
        // session's log, which keeps it as long as the file.
        const QString masked = maskSecrets(message);
        // A message raised while a line is written (a file error reported by Qt) skips the file;
        // this thread holds the lock then.
        thread_local bool writing = false;
        if (writing) {
            previous(type, context, masked);
            return;
        }
        QtMessageHandler next = nullptr;
        {
            writing = true;
            QMutexLocker lock(&mutex);
            next = previous;
            if (sink) {
                sink->append(type, context.category, masked);
            }
            writing = false;
        }
        next(type, context, masked);
    }
};

QString logFolder() {
#if defined(Q_OS_WIN)
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
#elif defined(Q_OS_MACOS)
    return QDir::homePath() + QStringLiteral("/Library/Logs/") + QCoreApplication::applicationName();
#else
    // Qt 6.4 has no state location; the XDG base directories put logs in $XDG_STATE_HOME.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("/logs");
#endif
}

LogFileSink::LogFileSink(QString filePath, qint64 maxBytes, int keptFiles)
    : _path(std::move(filePath))
    , _maxBytes(maxBytes)
    , _keptFiles(std::max(keptFiles, 1)) {
    const bool opened = open();
    QMutexLocker lock(&LogFileSinkHandler::mutex);
    Q_ASSERT_X(!LogFileSinkHandler::sink, "LogFileSink", "one sink at a time");
    LogFileSinkHandler::sink = this;
    LogFileSinkHandler::previous = qInstallMessageHandler(&LogFileSinkHandler::handle);
    lock.unlock();
    if (!opened) {
        qWarning("log file %s cannot be written: %s", qUtf8Printable(_path),
                 qUtf8Printable(_file.errorString()));
    }
}

LogFileSink::~LogFileSink() {
    QMutexLocker lock(&LogFileSinkHandler::mutex);
    qInstallMessageHandler(LogFileSinkHandler::previous);
    LogFileSinkHandler::sink = nullptr;
}

bool LogFileSink::open() {
    QDir().mkpath(QFileInfo(_path).absolutePath());
    _file.setFileName(_path);
    // Unbuffered: each line is handed to the system as it is written.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return false;
    }
    _file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    _size = _file.size();
    return true;
}

QString LogFileSink::rotatedPath(int index) const {
    return index == 0 ? _path : _path + QLatin1Char('.') + QString::number(index);
}

void LogFileSink::rotate() {
    _file.close();
    QFile::remove(rotatedPath(_keptFiles - 1));
    for (int index = _keptFiles - 1; index > 0; --index) {
        QFile::rename(rotatedPath(index - 1), rotatedPath(index));
    }
    open();
}

void LogFileSink::append(QtMsgType type, const char *category, const QString &message) {
    if (!_file.isOpen()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString prefix = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) +
                           QLatin1Char(' ') + QLatin1Char(levelLetter(type)) + QLatin1Char(' ') +
                           QLatin1String(category ? category : "default") + QLatin1Char(' ');
    QByteArray bytes;
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        bytes += (prefix + line + QLatin1Char('\n')).toUtf8();
    }
    if (_size > 0 && _size + bytes.size() > _maxBytes) {
        rotate();
        if (!_file.isOpen()) {
            return;
        }
    }
    const qint64 written = _file.write(bytes);
    _size += std::max<qint64>(written, 0);
}
