#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

void initApplication(int *argc, char ***argv) {
    // Leaked on purpose: the folders and the application live as long as the process. In memory
    // when possible: the app's atomic writes sync to the disk, a few milliseconds each.
    static QTemporaryDir *home = QDir(QStringLiteral("/dev/shm")).exists()
                                     ? new QTemporaryDir(QStringLiteral("/dev/shm/orvanta-fuzz-XXXXXX"))
                                     : new QTemporaryDir();
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, folder.toUtf8());
    }
    // The app's debug log writes a line per event; at thousands of inputs a second it would
    // only slow the run down and hide libFuzzer's own report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    new QCoreApplication(*argc, *argv);
}

std::pair<QByteArray, QByteArray> splitAtNul(const QByteArray &input) {
    const qsizetype at = input.indexOf('\0');
    if (at < 0) {
        return {input, QByteArray()};
    }
    return {input.left(at), input.mid(at + 1)};
}

void fail(const char *invariant, const QString &detail) {
    std::fprintf(stderr, "broken invariant: %s\n%s\n", invariant, qPrintable(detail));
    std::abort();
}

} // namespace fuzz_support
