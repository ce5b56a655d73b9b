/*
 * Holds the faults to inject: three lists of path rules, for failing, stalling and dropping
 * requests, and plain switches for the rest. The "next" methods append rules, and the "take"
 * methods look for a match and count it down, so asking uses a rule up. Ask once per request and
 * kind of fault.
 */
#include "faults.h"

#include <QJsonArray>

namespace devserver {

// Rules queue up: of two that match a path, the older is used up first.
void Faults::failNext(const QString &path, int count, int status, const QByteArray &body) {
    _failures.append(Rule{path, count, status, body});
}

void Faults::stallNext(const QString &path, int count) {
    _stalls.append(Rule{path, count, 0, {}});
}

void Faults::dropNext(const QString &path, int count) {
    _drops.append(Rule{path, count, 0, {}});
}

// Each switch returns to its initial value in the header; a new one must be reset here too.
void Faults::clear() {
    _failures.clear();
    _stalls.clear();
    _drops.clear();
    latencyMs = 0;
    answerPings = true;
    realtimeDropEverySeconds = 0;
    spoiledAudio = SpoiledAudio::None;
    truncateAudioBytes = 0;
    cutAudioBytes = 0;
    throttleAudioBytesPerSecond = 0;
    audioRedirectHops = 0;
    apiDown = false;
}

// With a count of 2, two calls match and the second removes the rule. A negative count is never
// lowered, and a count of 0 never matches.
std::optional<Faults::Rule> Faults::take(QList<Rule> &rules, const QString &path) {
    for (Rule &rule : rules) {
        if (path.startsWith(rule.path) && rule.remaining != 0) {
            // Copied first, because removeIf() below may destroy the element that `rule` refers
            // to.
            const Rule taken = rule;
            if (rule.remaining > 0 && --rule.remaining == 0) {
                rules.removeIf([](const Rule &r) { return r.remaining == 0; });
            }
            return taken;
        }
    }
    return std::nullopt;
}

std::optional<Reply> Faults::takeFailure(const QString &path) {
    const std::optional<Rule> rule = take(_failures, path);
    if (!rule) {
        return std::nullopt;
    }
    Reply reply;
    reply.status = rule->status;
    reply.body = rule->body;
    return reply;
}

bool Faults::takeStall(const QString &path) {
    return take(_stalls, path).has_value();
}

bool Faults::takeDrop(const QString &path) {
    return take(_drops, path).has_value();
}

QJsonObject Faults::toJson() const {
    QJsonArray failures;
    for (const Rule &rule : _failures) {
        failures.append(
            QJsonObject{{"path", rule.path}, {"remaining", rule.remaining}, {"status", rule.status}});
    }
    const auto paths = [](const QList<Rule> &rules) {
        QJsonArray list;
        for (const Rule &rule : rules) {
            list.append(QJsonObject{{"path", rule.path}, {"remaining", rule.remaining}});
        }
        return list;
    };
    // Indexed by the enum's value, so the order must follow SpoiledAudio.
    static const char *const spoiled[] = {"none", "empty", "garbage"};
    return QJsonObject{{"fail", failures},
                       {"stall", paths(_stalls)},
                       {"drop", paths(_drops)},
                       {"latency_ms", latencyMs},
                       {"answer_pings", answerPings},
                       {"realtime_drop_every_seconds", realtimeDropEverySeconds},
                       {"spoiled_audio", spoiled[int(spoiledAudio)]},
                       {"truncate_audio_bytes", truncateAudioBytes},
                       {"cut_audio_bytes", cutAudioBytes},
                       {"throttle_audio_bytes_per_second", throttleAudioBytesPerSecond},
                       {"audio_redirect_hops", audioRedirectHops},
                       {"api_down", apiDown}};
}

} // namespace devserver
