/*
 * Holds the text of a feedback form, checks it and sends it through the AuthRepository. submit()
 * runs validate(), which stores one text id per field, and a form without failures starts the
 * submitFeedback() coroutine. That coroutine keeps _sending raised while it runs, which turns away
 * a second submit(), and it ends in either _successMessage or _error. The form can be destroyed
 * during the request, so a QPointer is tested after the co_await before any member is touched.
 */
#include "feedback_form_state.h"

#include "core/api_error_formatter.h"
#include "core/detached_task.h"
#include "domain/repositories/auth_repository.h"

#include <QPointer>

FeedbackFormState::FeedbackFormState(AuthRepository *auth, QObject *parent)
    : QObject(parent)
    , _auth(auth) {}

void FeedbackFormState::setName(const QString &name) {
    if (name != _name) {
        _name = name;
        emit nameChanged();
    }
}

void FeedbackFormState::setEmail(const QString &email) {
    if (email != _email) {
        _email = email;
        emit emailChanged();
    }
}

void FeedbackFormState::setMessage(const QString &message) {
    if (message != _message) {
        _message = message;
        emit messageChanged();
    }
}

std::optional<QString> FeedbackFormState::requiredRule(const QString &text) {
    // Trimmed for the check alone: "  " fails here, while the stored text keeps its spaces until
    // it is sent.
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("controllerValidationRequired");
    }
    return std::nullopt;
}

std::optional<QString> FeedbackFormState::emailRule(const QString &email) {
    // Blank comes first, so an empty address is reported as required rather than as invalid.
    if (const auto blank = requiredRule(email)) {
        return blank;
    }
    if (!email.trimmed().contains(QLatin1Char('@'))) {
        return QStringLiteral("feedbackEmailInvalid");
    }
    return std::nullopt;
}

void FeedbackFormState::submit() {
    if (_sending) {
        return;
    }
    if (!validate()) {
        return;
    }
    startDetached(submitFeedback(), lcOrvanta(), QStringLiteral("sending feedback"));
}

bool FeedbackFormState::validate() {
    // All three rules run before the verdict, so every failing field gets its text at once. A
    // passed rule stores an empty id, which is what the return line tests.
    _nameErrorId = requiredRule(_name).value_or(QString());
    _emailErrorId = emailRule(_email).value_or(QString());
    _messageErrorId = requiredRule(_message).value_or(QString());
    emit validationChanged();
    return _nameErrorId.isEmpty() && _emailErrorId.isEmpty() && _messageErrorId.isEmpty();
}

QCoro::Task<void> FeedbackFormState::submitFeedback() {
    QPointer<FeedbackFormState> guard(this);
    // QCoro tasks run at once up to their first suspension, so the flag is up before submit()
    // returns.
    setSending(true);
    setError(std::nullopt);
    try {
        const QString confirmation =
            co_await _auth->sendFeedback(_email.trimmed(), _message.trimmed(), _name.trimmed());
        if (!guard) {
            co_return;
        }
        _successMessage = confirmation;
        emit sentChanged();
    } catch (const ApiException &error) {
        if (guard) {
            setError(humanizeApiError(error));
        }
    } catch (const std::exception &error) {
        if (guard) {
            setError(QString::fromUtf8(error.what()));
        }
    }
    if (guard) {
        setSending(false);
    }
}

void FeedbackFormState::setSending(bool sending) {
    if (sending != _sending) {
        _sending = sending;
        emit sendingChanged();
    }
}

void FeedbackFormState::setError(std::optional<QString> error) {
    if (error != _error) {
        _error = std::move(error);
        emit errorChanged();
    }
}
