#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// A stored value of another type than the reader expects.
class PreferenceTypeError : public std::runtime_error {
public:
    explicit PreferenceTypeError(const QString &key)
        : std::runtime_error(("preference `" + key + "` holds a value of another type").toStdString()) {}
};

// The platform's preference store (registry on Windows, an INI file on Linux), organization
// and application "Orvanta". Texts and real numbers under text keys. A write is visible to
// the next read at once and saved soon after.
namespace PreferenceStore {

// Nothing when the key is missing; PreferenceTypeError when it holds something else than text.
std::optional<QString> readString(const QString &key);
// Nothing when the key is missing; PreferenceTypeError when it holds no real number. The INI
// backend keeps numbers as text, so a text that reads fully as a number counts as one.
std::optional<double> readDouble(const QString &key);

void writeString(const QString &key, const QString &value);
void writeDouble(const QString &key, double value);
void remove(const QString &key);

} // namespace PreferenceStore
