#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

class AuthRepository;

// One opened feedback sheet: the form, its validation and the sending.
class FeedbackFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the login screen")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    // Ids of the texts shown under the fields after a press of send; empty when the field passed.
    Q_PROPERTY(QString nameErrorId READ nameErrorId NOTIFY validationChanged)
    Q_PROPERTY(QString emailErrorId READ emailErrorId NOTIFY validationChanged)
    Q_PROPERTY(QString messageErrorId READ messageErrorId NOTIFY validationChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Once set, the sheet shows this confirmation instead of the form.
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY sentChanged)

public:
    explicit FeedbackFormState(AuthRepository *auth, QObject *parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString &name);
    QString email() const { return _email; }
    void setEmail(const QString &email);
    QString message() const { return _message; }
    void setMessage(const QString &message);
    QString nameErrorId() const { return _nameErrorId; }
    QString emailErrorId() const { return _emailErrorId; }
    QString messageErrorId() const { return _messageErrorId; }
    bool sending() const { return _sending; }
    bool hasError() const { return _error.has_value(); }
    QString error() const { return _error.value_or(QString()); }
    bool sent() const { return _successMessage.has_value(); }
    QString successMessage() const { return _successMessage.value_or(QString()); }

    // The rules of the fields: the id of the text that explains a failure, or nothing.
    static std::optional<QString> requiredRule(const QString &text);
    static std::optional<QString> emailRule(const QString &email);

    // Validates, then sends the three fields trimmed. Does nothing while a send is under way.
    Q_INVOKABLE void submit();

signals:
    void nameChanged();
    void emailChanged();
    void messageChanged();
    void validationChanged();
    void sendingChanged();
    void errorChanged();
    void sentChanged();

private:
    QCoro::Task<void> submitFeedback();
    bool validate();
    void setSending(bool sending);
    void setError(std::optional<QString> error);

    AuthRepository *_auth;
    QString _name;
    QString _email;
    QString _message;
    QString _nameErrorId;
    QString _emailErrorId;
    QString _messageErrorId;
    bool _sending = false;
    std::optional<QString> _error;
    std::optional<QString> _successMessage;
};
