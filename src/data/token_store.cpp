#include "token_store.h"

#include "core/app_debug.h"
#include "core/preference_store.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace {

const QString kTokenKey = QStringLiteral("sanctum_token");

std::optional<QString> nonBlank(const std::optional<QString> &token) {
    if (!token || token->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return token;
}

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType> using JobHandle = std::unique_ptr<JobType, DeleteLater>;

// Runs the job; false when it has not finished within the time-out. A job that has not finished
// is left to finish and delete itself: its handle lets go of it.
template <typename JobType>
QCoro::Task<bool> run(JobHandle<JobType> &job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    job->setKey(kTokenKey);
    job->start(); // starts from the event loop, so the finished signal cannot be missed
    const auto finished = co_await qCoro(job.get(), &QKeychain::Job::finished, timeout);
    if (!finished) {
        job->setAutoDelete(true);
        job.release();
        co_return false;
    }
    co_return true;
}

QString noAnswerWithin(std::chrono::milliseconds timeout) {
    return QStringLiteral("no answer within %1 ms").arg(timeout.count());
}

// A read of the legacy key that treats a value of the wrong type as absent.
std::optional<QString> legacyPreferenceToken() {
    try {
        return PreferenceStore::readString(kTokenKey);
    } catch (const PreferenceTypeError &) {
        return std::nullopt;
    }
}

} // namespace

ProtectedTokenStore::ProtectedTokenStore(QString service, std::chrono::milliseconds answerTimeout)
    : _service(std::move(service))
    , _answerTimeout(answerTimeout) {}

void ProtectedTokenStore::fallBackToMemory(const QString &reason) {
    if (!_storageUnavailable) {
        AppDebug::log(
            QStringLiteral(
                "⚠️ protected token storage unavailable, keeping the sign-in in memory for this "
                "run · %1")
                .arg(reason));
    }
    _storageUnavailable = true;
}

QCoro::Task<ProtectedTokenStore::Result> ProtectedTokenStore::readSecret(QString *out) {
    JobHandle<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
    const bool answered = co_await run(job, _answerTimeout);
    if (!answered) {
        fallBackToMemory(noAnswerWithin(_answerTimeout));
        co_return Result::Unavailable;
    }
    if (job->error() == QKeychain::NoError) {
        *out = job->textData();
        co_return Result::Ok;
    }
    if (job->error() == QKeychain::EntryNotFound) {
        co_return Result::NotFound;
    }
    fallBackToMemory(job->errorString());
    co_return Result::Unavailable;
}

QCoro::Task<void> ProtectedTokenStore::writeSecret(const QString &token) {
    JobHandle<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setTextData(token);
    const bool answered = co_await run(job, _answerTimeout);
    if (!answered) {
        fallBackToMemory(noAnswerWithin(_answerTimeout));
    } else if (job->error() != QKeychain::NoError) {
        fallBackToMemory(job->errorString());
    }
}

QCoro::Task<void> ProtectedTokenStore::deleteSecret() {
    JobHandle<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    const bool answered = co_await run(job, _answerTimeout);
    if (!answered) {
        fallBackToMemory(noAnswerWithin(_answerTimeout));
    }
}

QCoro::Task<std::optional<QString>> ProtectedTokenStore::read() {
    if (_known) {
        co_return nonBlank(_memoryToken);
    }
    if (!_storageUnavailable) {
        QString stored;
        const Result result = co_await readSecret(&stored);
        if (result == Result::Ok) {
            _memoryToken = stored;
            _known = true;
            co_return nonBlank(stored);
        }
    }

    // Nothing protected: move a token that was kept in the preference store.
    const std::optional<QString> legacy = legacyPreferenceToken();
    if (!legacy) {
        _known = true;
        co_return std::nullopt;
    }
    co_await write(*legacy);
    // Once moved (or held in memory), the clear-text copy goes away.
    PreferenceStore::remove(kTokenKey);
    co_return nonBlank(legacy);
}

QCoro::Task<void> ProtectedTokenStore::write(QString token) {
    // (g++ 12 miscompiles co_await inside a short-circuit condition; keep it a statement.)
    if (!_storageUnavailable) {
        co_await writeSecret(token);
    }
    _memoryToken = token;
    _known = true;
}

QCoro::Task<void> ProtectedTokenStore::clear() {
    _memoryToken.reset();
    _known = true;
    if (!_storageUnavailable) {
        co_await deleteSecret();
    }
    PreferenceStore::remove(kTokenKey);
}

std::unique_ptr<TokenStore> createTokenStore() {
    return std::make_unique<ProtectedTokenStore>();
}
