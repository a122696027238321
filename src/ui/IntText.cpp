/*
 * Three ways to answer a failed ParseIntegerText: report it, substitute a fallback or throw; no
 * parsing rules live here.
 */
#include "ui/IntText.h"

#include "platform/Errors.h"
#include "platform/IntegerText.h"

bool TryTextToInt(const QString& text, int& value)
{
    const std::optional<int32_t> parsed = ParseIntegerText(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

int TextToIntDef(const QString& text, int fallback)
{
    // A text that parses to 0 gives 0, not the fallback.
    return ParseIntegerText(text).value_or(fallback);
}

int TextToInt(const QString& text)
{
    const std::optional<int32_t> value = ParseIntegerText(text);
    if (!value)
        throw EConvertError(NotAnIntegerMessage(text));
    return *value;
}
