// Exceptions shared by every layer above the OS.
#pragma once

#include <QString>
#include <exception>
#include <string>

// A failure whose message is shown to the user as it stands. what() is UTF-8.
class EWirlexError : public std::exception {
public:
    explicit EWirlexError(const QString& message) : FMessage(message), FUtf8(message.toStdString()) {}
    // With a detail: a cause and remedy shown beneath the message (the message box's
    // informative text); what() stays the message alone.
    EWirlexError(const QString& message, const QString& detail)
        : FMessage(message), FDetail(detail), FUtf8(message.toStdString())
    {
    }
    const char* what() const noexcept override { return FUtf8.c_str(); }
    QString Message() const { return FMessage; }
    QString Detail() const { return FDetail; }

private:
    QString FMessage;
    QString FDetail;
    std::string FUtf8;
};

// A text that is not the number (or colour, or digit count) it should be.
class EConvertError : public EWirlexError {
public:
    using EWirlexError::EWirlexError;
};

// The settings file could not be written: "%s に書き込めません".
class EIniFileException : public EWirlexError {
public:
    using EWirlexError::EWirlexError;
};

// "'%s' は整数ではありません": the program's text for a text that is no integer.
inline QString NotAnIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' は整数ではありません").arg(text);
}
