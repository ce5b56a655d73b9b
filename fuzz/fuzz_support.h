#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every target shares: one quiet QCoreApplication with private folders, the input as
// bytes, and a check that reports a broken invariant as a crash libFuzzer keeps.
namespace fuzz_support {

// Creates the application once (from LLVMFuzzerInitialize), with XDG_CONFIG_HOME and
// XDG_DATA_HOME in a fresh temporary folder and every log message dropped.
void initApplication(int *argc, char ***argv);

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut at its first NUL byte: the part before it and the part after it (empty
// when there is none).
std::pair<QByteArray, QByteArray> splitAtNul(const QByteArray &input);

[[noreturn]] void fail(const char *invariant, const QString &detail);

} // namespace fuzz_support

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::fuzz_support::fail(#condition, (detail));                                                      \
        }                                                                                                    \
    } while (false)
