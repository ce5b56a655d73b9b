#include "faults.h"

#include <QJsonArray>

namespace devserver {

void Faults::failNext(const QString &path, int count, int status, const QByteArray &body) {
    _failures.append(Rule{path, count, status, body});
}

void Faults::stallNext(const QString &path, int count) {
    _stalls.append(Rule{path, count, 0, {}});
}

void Faults::clear() {
    _failures.clear();
    _stalls.clear();
    latencyMs = 0;
    answerPings = true;
    truncateAudioBytes = 0;
    throttleAudioBytesPerSecond = 0;
    audioRedirectHops = 0;
    apiDown = false;
}

Faults::Rule *Faults::matching(QList<Rule> &rules, const QString &path) {
    for (Rule &rule : rules) {
        if (path.startsWith(rule.path) && rule.remaining != 0) {
            return &rule;
        }
    }
    return nullptr;
}

std::optional<Reply> Faults::takeFailure(const QString &path) {
    Rule *rule = matching(_failures, path);
    if (!rule) {
        return std::nullopt;
    }
    Reply reply;
    reply.status = rule->status;
    reply.body = rule->body;
    if (rule->remaining > 0 && --rule->remaining == 0) {
        _failures.removeIf([](const Rule &r) { return r.remaining == 0; });
    }
    return reply;
}

bool Faults::takeStall(const QString &path) {
    Rule *rule = matching(_stalls, path);
    if (!rule) {
        return false;
    }
    if (rule->remaining > 0 && --rule->remaining == 0) {
        _stalls.removeIf([](const Rule &r) { return r.remaining == 0; });
    }
    return true;
}

QJsonObject Faults::toJson() const {
    QJsonArray failures;
    for (const Rule &rule : _failures) {
        failures.append(
            QJsonObject{{"path", rule.path}, {"remaining", rule.remaining}, {"status", rule.status}});
    }
    QJsonArray stalls;
    for (const Rule &rule : _stalls) {
        stalls.append(QJsonObject{{"path", rule.path}, {"remaining", rule.remaining}});
    }
    return QJsonObject{{"fail", failures},
                       {"stall", stalls},
                       {"latency_ms", latencyMs},
                       {"answer_pings", answerPings},
                       {"truncate_audio_bytes", truncateAudioBytes},
                       {"throttle_audio_bytes_per_second", throttleAudioBytesPerSecond},
                       {"audio_redirect_hops", audioRedirectHops},
                       {"api_down", apiDown}};
}

} // namespace devserver
