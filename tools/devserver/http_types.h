#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One file part of a multipart form.
struct UploadedFile {
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};

// An incoming request, copied out of the HTTP server so that it can outlive the handler call
// (answers may be delayed or stalled on purpose).
struct Request {
    QByteArray method;
    QString path;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHostAddress remoteAddress;
    // "http://{Host}" as the client reached us; absolute URLs in answers start with it.
    QString origin;

    // The header's value, or a null QByteArray when absent (names compared without case).
    QByteArray header(const QByteArray &name) const;
    QByteArray bearerToken() const;

    // Laravel's "input": query parameters, then the body's fields (JSON object, url-encoded or
    // multipart text fields) over them.
    QJsonObject input() const;
    // The file parts of a multipart body, by field name.
    QHash<QString, UploadedFile> files() const;
};

struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers;

    static Reply json(const QJsonObject &object, int status = 200);
    static Reply message(int status, const QString &message);
    static Reply redirect(const QString &location);
};

// Laravel's answers for the usual failures.
Reply unauthenticated();
Reply forbidden(const QString &message = QStringLiteral("This action is unauthorized."));
Reply notFound(const QString &message = QStringLiteral("Not found."));

// Collects validation errors field by field, in the order they are found, and builds the
// 422 answer: {"message": first error (and N more errors), "errors": {field: [..]}}.
class ValidationErrors {
public:
    void add(const QString &field, const QString &message);
    bool isEmpty() const { return _fields.isEmpty(); }
    bool has(const QString &field) const { return _messages.contains(field); }
    Reply reply() const;

private:
    QStringList _fields;
    QHash<QString, QStringList> _messages;
};

// Reads the fields of an input object with Laravel's rules and wording. A field that breaks a
// rule gets one message; the read then gives nothing and later rules for it are skipped.
class Validator {
public:
    explicit Validator(QJsonObject input)
        : _input(std::move(input)) {}

    bool present(const QString &field) const;
    bool isNull(const QString &field) const;

    std::optional<QString> string(const QString &field, bool required, int min = 0, int max = 255);
    std::optional<qint64> integer(const QString &field, bool required);
    std::optional<double> number(const QString &field, bool required, double min, double max);
    std::optional<bool> boolean(const QString &field, bool required);
    std::optional<QJsonArray> array(const QString &field, bool required);
    std::optional<QJsonObject> object(const QString &field, bool required);
    std::optional<QString> email(const QString &field);
    void invalid(const QString &field);
    void fail(const QString &field, const QString &message) { _errors.add(field, message); }

    bool failed() const { return !_errors.isEmpty(); }
    Reply reply() const { return _errors.reply(); }

private:
    bool missing(const QString &field, bool required);

    QJsonObject _input;
    ValidationErrors _errors;
};

// Integer read the Laravel way: a JSON integer or a text of decimal digits.
std::optional<qint64> integerValue(const QJsonValue &value);

} // namespace devserver
