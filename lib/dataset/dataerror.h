#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The data layer's one error type. The program catches it in one place per command and
// shows message().
class DataError : public std::exception {
public:
    explicit DataError(const QString &message)
        : m_message(message)
        , m_utf8(message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
