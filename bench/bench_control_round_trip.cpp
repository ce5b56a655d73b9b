// The controller's round trip on loopback: a real orvanta-devserver process, the player screen's
// state signed in as the demo venue's player (real API client and realtime channel, a scripted
// audio player whose volume shows when a command has been applied), and the controller screen's
// state signed in as its manager. One round is a volume the controller sets until the controller
// shows the venue's state confirming it (the player applied it, synced, the service broadcast
// it). The floor is the player's side of the same rounds: from the controller's command until
// the player has applied it. 100 rounds; prints p50 and p99 of both; target: p99 ratio at most 4.

#include "controller_screen_state.h"
#include "scripted_venue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace player_bench;

namespace {

constexpr int kWarmupRounds = 10;
constexpr int kRounds = 100;
constexpr double kTargetRatio = 4.0;

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta bench"));
    qInstallMessageHandler(&dropLog);

    ScriptedVenue scripted;
    if (!scripted.start()) {
        return 2;
    }
    PlayerScreenState &venue = *scripted.state;
    FakeAudioPlayer *&audio = scripted.audio;
    ControllerScreenState controller(
        &scripted.manager->auth, &scripted.manager->repository,
        [] { return std::make_unique<FakeAudioPlayer>(); }, [] {});
    controller.start();
    if (!spinUntil([&] {
            return !controller.loading() && controller.remoteState() && controller.realtimeChannel();
        }) ||
        controller.hasError() || !spinUntil([&] { return venue.realtimeChannel() != nullptr; })) {
        std::fprintf(stderr, "the controller or the player is not connected: %s\n",
                     qPrintable(controller.error()));
        return 2;
    }
    spinFor(500); // both channels subscribed

    QElapsedTimer clock;
    clock.start();
    double volume = -1;
    double applied = -1;
    double confirmed = -1;
    QObject::connect(&venue, &PlayerScreenState::changed, [&] {
        if (applied < 0 && audio->volume() == volume) {
            applied = clock.nsecsElapsed() / 1e6;
        }
    });
    QObject::connect(&controller, &ControllerScreenState::changed, [&] {
        const std::optional<QJsonObject> &state = controller.remoteState();
        if (confirmed < 0 && state &&
            std::abs(state->value(QStringLiteral("volume")).toDouble(-1) - volume) < 1e-9) {
            confirmed = clock.nsecsElapsed() / 1e6;
        }
    });

    std::vector<double> roundTripMs;
    std::vector<double> appliedMs;
    for (int round = 0; round < kWarmupRounds + kRounds; ++round) {
        volume = (10 + round % 80) / 100.0;
        applied = -1;
        confirmed = -1;
        const double sentAt = clock.nsecsElapsed() / 1e6;
        controller.releaseVolume(volume);
        if (!spinUntil([&] { return applied >= 0 && confirmed >= 0; })) {
            std::fprintf(stderr, "round %d: no confirmation (applied %.1f, confirmed %.1f)\n", round, applied,
                         confirmed);
            return 2;
        }
        // The acknowledgement and the poll of this round end before the next one.
        spinFor(30);
        if (round >= kWarmupRounds) {
            roundTripMs.push_back(confirmed - sentAt);
            appliedMs.push_back(applied - sentAt);
        }
    }

    std::printf("control round trip, %d volume changes (controller → confirmed on the controller, against "
                "controller → applied on the player)\n",
                kRounds);
    std::printf("  round trip          p50 %.2f ms  p99 %.2f ms\n", percentile(roundTripMs, 0.50),
                percentile(roundTripMs, 0.99));
    std::printf("  player applied      p50 %.2f ms  p99 %.2f ms\n", percentile(appliedMs, 0.50),
                percentile(appliedMs, 0.99));
    const bool ok = reportRatio("control round trip p99", percentile(roundTripMs, 0.99),
                                percentile(appliedMs, 0.99), "ms", kTargetRatio);
    venue.dispose();
    controller.dispose();
    spinFor(200);
    return ok ? 0 : 1;
}
