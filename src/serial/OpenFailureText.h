// The cause and remedy of a failed open, in the component's language, as shown beneath
// "ポートをオープンできませんでした" / "Can not open port.". Empty when the cause is
// unknown, so a driver that cannot tell leaves the message as it always was.
#pragma once

#include <QString>

#include "platform/OpenFailure.h"
#include "serial/CommX.h"

QString OpenFailureText(const OpenFailure& failure, TCommLanguage language);
