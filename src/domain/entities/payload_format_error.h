#pragma once

#include <QString>

#include <stdexcept>

// An answer or stored record that lacks a required key, or holds a value of the wrong type.
class PayloadFormatError : public std::runtime_error {
public:
    explicit PayloadFormatError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};
