#pragma once

#include "core/api_exception.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class OrderedJsonObject;
class QJsonObject;
class QNetworkReply;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
// Query parameters or form fields, in order, with their values as the user typed them.
using HttpFields = QList<QPair<QString, QString>>;

// A multipart form body: text fields and file parts, in order.
struct MultipartBody {
    struct Part {
        QString name;
        QByteArray value;
        // A file part has a file name and a content type; a text field has neither.
        QString fileName;
        QByteArray contentType;
    };
    QList<Part> parts;

    void addField(const QString &name, const QString &value);
    void addFile(const QString &name, const QByteArray &bytes, const QString &fileName,
                 const QByteArray &contentType);
};

struct HttpRequest {
    QByteArray method = "GET";
    // Relative to the client's base URL, or an absolute URL.
    QString path;
    HttpFields query;
    HttpHeaders headers;
    // The encoded body (JSON text, or a url-encoded form); its Content-Type is a header.
    std::optional<QByteArray> body;
    std::optional<MultipartBody> multipart;
    // Values that interceptors keep with the request (the logger keeps its start time here).
    QVariantMap extra;
    // Resolved by the client before the interceptors run.
    QUrl uri;

    std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);

    void setJsonBody(const QJsonObject &body);
    void setJsonBody(const OrderedJsonObject &body);
    void setFormBody(const HttpFields &fields);
};

// A response body as HttpResponse::data holds it.
QJsonValue decodeResponseBody(const QByteArray &bytes);

struct HttpResponse {
    HttpRequest request;
    int statusCode = 0;
    HttpHeaders headers;
    // Decoded body: JSON of any kind, a text when the body is not JSON, undefined when empty.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
};

// Hooks around every exchange, run in the order they were added for requests, responses and
// errors alike. They may change the request or response they are given.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual QCoro::Task<void> onRequest(HttpRequest &request);
    virtual QCoro::Task<void> onResponse(HttpResponse &response);
    virtual QCoro::Task<void> onError(ApiException &error, const HttpRequest &request);
};

struct HttpClientOptions {
    QString baseUrl = {};
    std::optional<std::chrono::milliseconds> connectTimeout = {};
    std::optional<std::chrono::milliseconds> sendTimeout = {};
    std::optional<std::chrono::milliseconds> receiveTimeout = {};
    HttpHeaders defaultHeaders = {};
    // From the first request out to the end of the answer, redirects included.
    std::optional<std::chrono::milliseconds> deadline = {};
    // The most bytes of an answer's body that are read; a longer one fails the request.
    std::optional<qint64> maxBodyBytes = {};
};

// A JSON HTTP client: base URL, time-outs, a whole deadline, a cap on bodies, default headers and
// interceptors. Statuses 200 to 299 succeed; every failure, other statuses included, is thrown as
// ApiException. A redirect is followed only on the request's own origin and only for a request
// without a body; any other fails the request.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QObject *parent = nullptr);
    ~HttpClient() override;

    QString baseUrl() const { return _options.baseUrl; }
    void setBaseUrl(const QString &baseUrl) { _options.baseUrl = baseUrl; }
    const HttpClientOptions &options() const { return _options; }

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString path, HttpFields query = {});
    QCoro::Task<HttpResponse> post(QString path);
    QCoro::Task<HttpResponse> post(QString path, QJsonObject body);
    QCoro::Task<HttpResponse> post(QString path, OrderedJsonObject body);
    QCoro::Task<HttpResponse> postForm(QString path, HttpFields fields);
    QCoro::Task<HttpResponse> deleteResource(QString path);

    QUrl resolve(const QString &path, const HttpFields &query) const;

private:
    struct Outcome;
    QCoro::Task<Outcome> transmit(const HttpRequest &request);
    QNetworkReply *issue(const HttpRequest &request, const QUrl &url);

    HttpClientOptions _options;
    std::vector<std::shared_ptr<HttpInterceptor>> _interceptors;
    QNetworkAccessManager *_network;
};
