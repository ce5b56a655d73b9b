// The app as the supervisor sees it, and the supervisor around it:
//   supervisor_stand_in --supervise MODE...   supervises itself with MODE..., as `orvanta --supervise` does
//   supervisor_stand_in crash JOURNAL N       fails on its first N starts (in turn: SIGABRT, status 3,
//                                             SIGKILL), then exits 0
//   supervisor_stand_in wait JOURNAL          runs, with its heartbeat, until it is ended
//   supervisor_stand_in hang JOURNAL          on its first start, beats for a while and then hangs
//                                             (its main thread stuck); later starts exit 0
// Each start appends "start <pid> <ms since the epoch>" to JOURNAL, each failure "fail <ms>" just
// before it fails. The supervisor here takes a hang limit of kHangLimit, the app beats every kBeat.
#include "process/heartbeat.h"
#include "process/supervisor.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kHangLimit = 3s;
constexpr std::chrono::milliseconds kBeat = 500ms;

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void note(const char *journal, const std::string &line) {
    std::ofstream(journal, std::ios::app) << line << ' ' << nowMs() << std::endl;
}

int startsSoFar(const char *journal) {
    std::ifstream in(journal);
    int starts = 0;
    for (std::string line; std::getline(in, line);) {
        starts += line.rfind("start ", 0) == 0 ? 1 : 0;
    }
    return starts;
}

} // namespace

int main(int argc, char *argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--supervise") {
        QCoreApplication app(argc, argv);
        return runSupervisor(QCoreApplication::applicationFilePath(), app.arguments().mid(2), kHangLimit);
    }
    if (argc < 3) {
        return 64;
    }
    const char *journal = argv[2];
    note(journal, "start " + std::to_string(::getpid()));
    const int start = startsSoFar(journal);
    if (mode == "wait" || (mode == "hang" && start == 1)) {
        QCoreApplication app(argc, argv);
        const Heartbeat heartbeat(kBeat);
        if (mode == "hang") {
            QTimer::singleShot(2 * kHangLimit, [journal] {
                note(journal, "fail");
                for (;;) {
                    std::this_thread::sleep_for(1s);
                }
            });
        }
        return QCoreApplication::exec();
    }
    if (mode != "crash" || argc < 4 || start > std::atoi(argv[3])) {
        return 0; // the normal end
    }
    note(journal, "fail");
    const rlimit noCoreFile{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCoreFile);
    switch (start % 3) {
    case 1:
        std::abort();
    case 2:
        std::_Exit(3);
    default:
        std::raise(SIGKILL);
    }
    return 0;
}
