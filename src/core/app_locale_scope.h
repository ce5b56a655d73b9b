#pragma once

#include <QString>

// The saved interface language (`app_locale_code`) as stored, not checked against the
// supported ones; "en" when none (or an empty one) is saved or it cannot be read.
QString loadSavedLocale();
// Stores the canonical language code of `locale`.
void persistLocale(const QString &locale);
