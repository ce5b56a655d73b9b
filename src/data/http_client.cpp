/*
 * Sends HTTP requests and turns each exchange into either a decoded response or a thrown
 * ApiException. The verb helpers fill in a request and hand it to send, which adds default
 * headers, resolves the address, lets the interceptors change the request, and then awaits
 * transmit. That loop issues one network reply per redirect hop, each with its own watchdog for
 * time-outs and body size, while one deadline spans them all. The result comes back as a value, so
 * that interceptors can be awaited on success and on failure before send returns or throws. The
 * client may be destroyed during any wait, so its members are used again only after a check that
 * it still exists.
 */
#include "http_client.h"

#include "core/ordered_json.h"
#include "core/task_timeout.h"
#include "core/url_origin.h"

#include <QDeadlineTimer>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace {

bool sameHeaderName(const QByteArray &a, const QByteArray &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Asked only when no HTTP status arrived and no time-out or size limit ended the reply. A cancel
// seen here therefore did not come from the watchdog.
ApiException::Kind kindOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return ApiException::Kind::Cancel;
    case QNetworkReply::SslHandshakeFailedError:
        return ApiException::Kind::BadCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return ApiException::Kind::ConnectionError;
    default:
        return ApiException::Kind::Other;
    }
}

// Watches one reply against the client's connect, send and receive time-outs, the exchange's whole
// deadline and the cap on its body. The connect phase lasts until the request has gone out or
// anything comes back; the send time-out is the longest pause while uploading; the receive
// time-out the longest pause while waiting for or reading the answer; the deadline counts from
// the first request of the exchange, redirects included. The body is taken as it arrives, so that
// no more than the cap is ever held: past it (or past an announced length above it) the reply is
// aborted.
class ReplyWatchdog : public QObject {
public:
    // Done is final for the timers: expire does nothing once it is set.
    enum class Phase { Connecting, Sending, Receiving, Done };

    ReplyWatchdog(QNetworkReply *reply, const HttpClientOptions &options, const QDeadlineTimer &deadline)
        : QObject(reply)
        , _reply(reply)
        , _maxBodyBytes(options.maxBodyBytes) {
        _connectTimeout = options.connectTimeout;
        _sendTimeout = options.sendTimeout;
        _receiveTimeout = options.receiveTimeout;
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, &ReplyWatchdog::expire);
        // The deadline timer runs beside the phase timer and is not restarted by progress, so
        // steady traffic cannot extend it. A deadline already spent on earlier hops leaves 0 ms,
        // and the timer fires as soon as the event loop runs.
        if (!deadline.isForever()) {
            _deadlineTimer.setSingleShot(true);
            _deadlineTimer.setTimerType(Qt::PreciseTimer);
            connect(&_deadlineTimer, &QTimer::timeout, this, &ReplyWatchdog::expire);
            _deadlineTimer.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
        }
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            // Progress reported after the answer has begun must not move the phase back to
            // Sending, and a report of 0 bytes does not yet prove a connection.
            if (sent > 0 && (_phase == Phase::Connecting || _phase == Phase::Sending)) {
                enter(Phase::Sending);
            }
        });
        // Certificate errors are never ignored; they only name the failure.
        connect(reply, &QNetworkReply::sslErrors, this, [this] { _certificateRejected = true; });
        // From here on the wait for the first byte of the answer counts against the receive
        // time-out.
        connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::Receiving); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            enter(Phase::Receiving);
            const QVariant announced = _reply->header(QNetworkRequest::ContentLengthHeader);
            // An announced length above the cap ends the reply before its body is read. Without an
            // announcement, takeBody counts the bytes as they come.
            if (announced.isValid() && _maxBodyBytes && announced.toLongLong() > *_maxBodyBytes) {
                refuseBody();
            }
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { enter(Phase::Receiving); });
        connect(reply, &QIODevice::readyRead, this, &ReplyWatchdog::takeBody);
        // An abort ends up here too. The last takeBody collects bytes that arrived without a
        // readyRead of their own.
        connect(reply, &QNetworkReply::finished, this, [this] {
            _phase = Phase::Done;
            _timer.stop();
            _deadlineTimer.stop();
            takeBody();
        });
        enter(Phase::Connecting);
    }

    std::optional<ApiException::Kind> expired() const { return _expired; }
    bool certificateRejected() const { return _certificateRejected; }
    bool bodyTooLarge() const { return _bodyTooLarge; }
    const QByteArray &body() const { return _body; }

private:
    // Each call restarts the timer, even within the same phase, so a limit measures a pause and
    // not the phase's total length. With a receive time-out of 10 s, an answer that brings data
    // every 5 s may run for a minute. A limit that is not set stops the timer, which leaves that
    // phase to the deadline alone.
    void enter(Phase phase) {
        _phase = phase;
        const auto limit = phase == Phase::Connecting ? _connectTimeout
                           : phase == Phase::Sending  ? _sendTimeout
                                                      : _receiveTimeout;
        if (limit) {
            _timer.start(*limit);
        } else {
            _timer.stop();
        }
    }

    void expire() {
        if (_phase == Phase::Done) {
            return;
        }
        // Both timers end here, so a missed deadline is reported as the time-out of the phase it
        // struck in. The kind must be taken before the abort, because abort emits finished, whose
        // handler sets the phase to Done.
        _expired = _phase == Phase::Connecting ? ApiException::Kind::ConnectionTimeout
                   : _phase == Phase::Sending  ? ApiException::Kind::SendTimeout
                                               : ApiException::Kind::ReceiveTimeout;
        _reply->abort();
    }

    void takeBody() {
        // Once the body has been refused nothing more is collected, and an aborted reply is closed
        // and cannot be read.
        if (_bodyTooLarge || !_reply->isOpen()) {
            return;
        }
        _body += _reply->readAll();
        // The cap itself is still allowed: with 65536, a body of 65536 bytes passes and one of
        // 65537 is refused.
        if (_maxBodyBytes && _body.size() > *_maxBodyBytes) {
            refuseBody();
        }
    }

    void refuseBody() {
        // The flag goes up before the abort, since the finished handler calls takeBody again
        // during it.
        _bodyTooLarge = true;
        _body.clear();
        _reply->abort();
    }

    // Also the parent of this object, so the pointer stays valid for the watchdog's whole life.
    QNetworkReply *_reply;
    QTimer _timer;
    QTimer _deadlineTimer;
    Phase _phase = Phase::Connecting;
    std::optional<std::chrono::milliseconds> _connectTimeout;
    std::optional<std::chrono::milliseconds> _sendTimeout;
    std::optional<std::chrono::milliseconds> _receiveTimeout;
    std::optional<qint64> _maxBodyBytes;
    // Everything read so far. The reply's own buffer has been drained, so transmit must take the
    // body from here.
    QByteArray _body;
    std::optional<ApiException::Kind> _expired;
    bool _certificateRejected = false;
    bool _bodyTooLarge = false;
};

// Meant for the three kinds that expire sets; the default branch is the receive time-out.
QString timeoutMessage(ApiException::Kind kind) {
    switch (kind) {
    case ApiException::Kind::ConnectionTimeout:
        return QStringLiteral("The connection timed out.");
    case ApiException::Kind::SendTimeout:
        return QStringLiteral("Sending the request timed out.");
    default:
        return QStringLiteral("Receiving the response timed out.");
    }
}

// Counted per exchange: hops 0 to 7 may each be followed by another request, and the ninth
// redirect is refused.
constexpr int kMaxRedirects = 8;

// Other 3xx codes, such as 304, are not followed and end as a failed status.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a redirect to `target` is not followed, or nothing when it may be.
std::optional<QString> redirectRefusal(const HttpRequest &request, const QUrl &target, int redirects) {
    // Compared with the address first asked for. The request's headers are sent again on each hop,
    // so leaving the origin would hand them to another host.
    if (!sameOrigin(target, request.uri)) {
        return QStringLiteral("The server redirected the request to %1, another origin; the redirect was not "
                              "followed.")
            .arg(originText(target));
    }
    if (request.body || request.multipart) {
        return QStringLiteral("The server redirected a request with a body; the body is not sent again.");
    }
    if (redirects >= kMaxRedirects) {
        return QStringLiteral("The server redirected the request more than %1 times.").arg(kMaxRedirects);
    }
    return std::nullopt;
}

// Every character outside the unreserved set is percent-encoded, "+" included, so a server
// that reads "+" as a blank still gets the text as typed.
QByteArray encodeFields(const HttpFields &fields) {
    QByteArray encoded;
    for (const auto &[name, value] : fields) {
        // Fields keep their order and repeated names stay. The pairs q = "a+b c" and n = "1"
        // become q=a%2Bb%20c&n=1.
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

} // namespace

// An empty body gives Undefined, which differs from a JSON null. Text that is not JSON comes back
// as a string, so callers must check the type before using the value.
QJsonValue decodeResponseBody(const QByteArray &bytes) {
    if (bytes.isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    QJsonValue decoded;
    if (decodeJsonValue(bytes, &decoded)) {
        return decoded;
    }
    return QString::fromUtf8(bytes);
}

// The empty file name marks a plain field; issue tests it to decide whether a part gets a file
// name and a content type.
void MultipartBody::addField(const QString &name, const QString &value) {
    parts.append(Part{name, value.toUtf8(), QString(), QByteArray()});
}

// The file name must not be empty, or the part goes out as a plain field and its content type is
// dropped.
void MultipartBody::addFile(const QString &name, const QByteArray &bytes, const QString &fileName,
                            const QByteArray &contentType) {
    parts.append(Part{name, bytes, fileName, contentType});
}

// The first match wins, whatever its case. A header with an empty value is still found, unlike a
// missing one.
std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (sameHeaderName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Removing first leaves one entry per name, even if the old one was written in another case.
void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray &name) {
    headers.removeIf([&](const auto &pair) { return sameHeaderName(pair.first, name); });
}

// Sets the body alone. The Content-Type has to come from the request's headers or the client's
// defaults.
void HttpRequest::setJsonBody(const QJsonObject &json) {
    body = encodeJsonValue(json);
}
void HttpRequest::setJsonBody(const OrderedJsonObject &json) {
    body = json.toJson();
}

// The header is set here, so a default Content-Type of the client, which only fills gaps, does not
// replace it.
void HttpRequest::setFormBody(const HttpFields &fields) {
    body = encodeFields(fields);
    setHeader("Content-Type", "application/x-www-form-urlencoded");
}

// The hooks do nothing by default, so an interceptor overrides just those it needs.
QCoro::Task<void> HttpInterceptor::onRequest(HttpRequest &) {
    co_return;
}
QCoro::Task<void> HttpInterceptor::onResponse(HttpResponse &) {
    co_return;
}
QCoro::Task<void> HttpInterceptor::onError(ApiException &, const HttpRequest &) {
    co_return;
}

// Holds exactly one of the two when transmit returns. A failure travels as a value because C++
// allows no co_await inside a catch handler, and send has to await the onError hooks.
struct HttpClient::Outcome {
    std::optional<HttpResponse> response;
    std::optional<ApiException> error;
};

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _network(new QNetworkAccessManager(this)) {
    // transmit disposes of each reply itself, as the reply owns the watchdog that holds the body.
    _network->setAutoDeleteReplies(false);
    // Redirects are ours to follow (transmit): Qt copies every raw header, the token's among them,
    // and the body into a redirected request, whatever its host.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Destroys the network manager and with it the replies still running. Calls to send that wait on
// one then end with Cancel.
HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    _interceptors.push_back(std::move(interceptor));
}

// A path with a scheme is taken as a complete address and ignores the base. Otherwise exactly one
// slash joins the two: a base ending in "/api/" and the path "/items" end in "/api/items".
QUrl HttpClient::resolve(const QString &path, const HttpFields &query) const {
    QUrl url(path);
    if (url.scheme().isEmpty()) {
        QString base = _options.baseUrl;
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        QString relative = path;
        if (relative.startsWith(QLatin1Char('/'))) {
            relative.remove(0, 1);
        }
        url = QUrl(relative.isEmpty() ? base : base + QLatin1Char('/') + relative);
    }
    if (!query.isEmpty()) {
        // Replaces a query already in the path. The text is encoded at this point, and DecodedMode
        // would encode its percent signs again, turning %2B into %252B.
        url.setQuery(QString::fromLatin1(encodeFields(query)), QUrl::StrictMode);
    }
    return url;
}

// Throws ApiException when the exchange fails. An exception thrown by an interceptor leaves at
// once, and the onError hooks do not see it.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // Turns null when the client is destroyed during one of the waits below.
    QPointer<HttpClient> guard(this);
    // Defaults only fill gaps; a header the caller has set stays as it is.
    for (const auto &[name, value] : _options.defaultHeaders) {
        if (!request.header(name)) {
            request.headers.append({name, value});
        }
    }
    if (request.multipart) {
        // The boundary is only known when the body is built; see transmit().
        request.setHeader("Content-Type", "multipart/form-data");
    }
    // Resolved before the interceptors run, so they can judge the destination. Transmission uses
    // this address, so changing the path or query later has no effect.
    request.uri = resolve(request.path, request.query);

    auto interceptors = _interceptors; // stable even if one is added meanwhile
    // One after the other in the order they were added; each sees the changes of those before it.
    for (const auto &interceptor : interceptors) {
        co_await interceptor->onRequest(request);
    }
    const auto throwIfClosed = [&guard, &request] {
        // The interceptors belong to the client's owner, which is gone too.
        if (!guard) {
            throw ApiException(ApiException::Kind::Cancel, QStringLiteral("The client was closed."),
                               request.method, request.uri);
        }
    };
    // transmit reads the options and the network manager, so the client must still exist here.
    throwIfClosed();

    Outcome outcome = co_await transmit(request);
    // Checked again before the hooks run, since the exchange is the longest wait.
    throwIfClosed();

    if (outcome.error) {
        for (const auto &interceptor : interceptors) {
            // The hooks share one exception object, so what one changes reaches the next and the
            // caller.
            co_await interceptor->onError(*outcome.error, request);
        }
        throw *outcome.error;
    }
    for (const auto &interceptor : interceptors) {
        co_await interceptor->onResponse(*outcome.response);
    }
    co_return std::move(*outcome.response);
}

// Starts a single request to `url`, which differs from the request's own address after a redirect.
// The caller has to delete the reply.
QNetworkReply *HttpClient::issue(const HttpRequest &request, const QUrl &url) {
    QNetworkRequest networkRequest(url);
    // Responses are read as they are; compressed bodies are fine (Qt inflates them).
    for (const auto &[name, value] : request.headers) {
        // Skips the placeholder that send put in; the real value with its boundary is set below.
        if (request.multipart && sameHeaderName(name, "Content-Type")) {
            continue;
        }
        networkRequest.setRawHeader(name, value);
    }
    if (request.multipart) {
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartBody::Part &part : request.multipart->parts) {
            QHttpPart httpPart;
            QByteArray disposition = "form-data; name=\"" + part.name.toUtf8() + '"';
            if (!part.fileName.isEmpty()) {
                // A bare quote in the file name would end the quoted value early, so it is written
                // as %22.
                disposition += "; filename=\"" + part.fileName.toUtf8().replace('"', "%22") + '"';
                httpPart.setRawHeader("Content-Type", part.contentType);
            }
            httpPart.setRawHeader("Content-Disposition", disposition);
            httpPart.setBody(part.value);
            multiPart->append(httpPart);
        }
        // The header must name the very boundary that separates the parts, or the server cannot
        // split the body.
        networkRequest.setRawHeader("Content-Type", "multipart/form-data; boundary=" + multiPart->boundary());
        QNetworkReply *reply = _network->sendCustomRequest(networkRequest, request.method, multiPart);
        // The parts are read while the upload runs, so they must live as long as the reply and are
        // deleted with it.
        multiPart->setParent(reply);
        return reply;
    }
    // Tests for presence, not length: an empty body still takes this path.
    if (request.body) {
        return _network->sendCustomRequest(networkRequest, request.method, *request.body);
    }
    return _network->sendCustomRequest(networkRequest, request.method);
}

// Reports failures of the exchange in the outcome instead of throwing them. `request` is a
// reference into the frame of send, which stays alive while it waits.
QCoro::Task<HttpClient::Outcome> HttpClient::transmit(const HttpRequest &request) {
    Outcome outcome;
    // Created once, ahead of the loop, so all hops share it. With 3 s in total and 1 s spent on
    // the first hop, the second has 2 s left.
    const QDeadlineTimer deadline =
        _options.deadline ? QDeadlineTimer(*_options.deadline) : QDeadlineTimer(QDeadlineTimer::Forever);
    QUrl url = request.uri;
    for (int redirects = 0;; ++redirects) {
        QNetworkReply *reply = issue(request, url);
        // Attached before control returns to the event loop, so that no signal of the reply is
        // missed.
        auto *watchdog = new ReplyWatchdog(reply, _options, deadline);

        // Also ends when the reply is destroyed unfinished with the client: a coroutine that is never
        // resumed would leak its frames, and those of all that wait on it.
        const QPointer<QNetworkReply> alive(reply);
        // A finished reply does not emit the signal again, so waiting for it would never end.
        if (!reply->isFinished()) {
            co_await waitForSignal(reply, &QNetworkReply::finished, std::chrono::milliseconds(-1));
        }
        // Neither the reply, its watchdog nor the client may be touched on this path.
        if (!alive) {
            outcome.error.emplace(ApiException::Kind::Cancel, QStringLiteral("The client was closed."),
                                  request.method, request.uri);
            co_return outcome;
        }
        // Deletion waits for the event loop. Nothing below suspends before the reply is done with,
        // so the reply, the watchdog and its body stay valid until then.
        reply->deleteLater();
        // Invalid when the exchange ended before any HTTP status arrived.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        // A time-out outranks a redirect. A redirect status without a target falls through and is
        // reported as a failed status.
        if (!watchdog->expired() && isRedirect(status.toInt()) && location.isValid()) {
            // A relative target is resolved against the hop that sent it, not against the first
            // address.
            const QUrl target = url.resolved(location.toUrl());
            if (const std::optional<QString> refusal = redirectRefusal(request, target, redirects)) {
                outcome.error.emplace(ApiException::Kind::ConnectionError, *refusal, request.method,
                                      request.uri);
                co_return outcome;
            }
            url = target;
            continue;
        }

        const QByteArray &body = watchdog->body();
        // The limits are checked before the status, because a reply aborted halfway may already
        // carry a 200.
        if (const auto expired = watchdog->expired()) {
            outcome.error.emplace(*expired, timeoutMessage(*expired), request.method, request.uri);
        } else if (watchdog->bodyTooLarge()) {
            outcome.error.emplace(
                ApiException::Kind::BadResponse,
                QStringLiteral("The answer is larger than %1 bytes.").arg(*_options.maxBodyBytes),
                request.method, request.uri);
        } else if (status.isValid()) {
            HttpResponse response;
            response.request = request;
            response.statusCode = status.toInt();
            response.headers = reply->rawHeaderPairs();
            response.data = decodeResponseBody(body);
            // Only 2xx counts as success. Other statuses become a BadResponse that carries the
            // decoded data and the raw bytes, so callers can read the server's explanation.
            if (response.statusCode >= 200 && response.statusCode <= 299) {
                outcome.response = std::move(response);
            } else {
                const QString message =
                    QStringLiteral("The request failed with status code %1.").arg(response.statusCode);
                outcome.error.emplace(
                    ApiException::Kind::BadResponse, message, request.method, request.uri,
                    ApiResponse{response.statusCode, response.headers, response.data, body});
            }
        } else {
            // A certificate error seen earlier names the failure, whatever code the reply ended
            // with.
            const auto kind = watchdog->certificateRejected() ? ApiException::Kind::BadCertificate
                                                              : kindOfNetworkError(reply->error());
            outcome.error.emplace(kind, reply->errorString(), request.method, request.uri, std::nullopt,
                                  reply->errorString());
        }
        co_return outcome;
    }
}

// Like the other helpers, it takes its arguments by value, so the coroutine's frame owns them
// while it is suspended.
QCoro::Task<HttpResponse> HttpClient::get(QString path, HttpFields query) {
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    co_return co_await send(std::move(request));
}

// Sends no body at all, so a redirect within the origin may be followed.
QCoro::Task<HttpResponse> HttpClient::post(QString path) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    co_return co_await send(std::move(request));
}

// Even an empty object counts as a body here, so a redirect of this request is refused.
QCoro::Task<HttpResponse> HttpClient::post(QString path, QJsonObject body) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.setJsonBody(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, OrderedJsonObject body) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.setJsonBody(body);
    co_return co_await send(std::move(request));
}

// Brings its own Content-Type, unlike the JSON variants.
QCoro::Task<HttpResponse> HttpClient::postForm(QString path, HttpFields fields) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.setFormBody(fields);
    co_return co_await send(std::move(request));
}

// Without a body, so it follows redirects under the same rules as get.
QCoro::Task<HttpResponse> HttpClient::deleteResource(QString path) {
    HttpRequest request;
    request.method = "DELETE";
    request.path = std::move(path);
    co_return co_await send(std::move(request));
}
