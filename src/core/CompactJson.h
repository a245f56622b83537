#pragma once
// JSON text rewritten compactly with its members in the order of the answer (QJsonObject would
// sort them, and the look-ups cut values by position).
#include <QString>

#include <optional>

// No blanks between tokens; in strings only the quote and the backslash (as \" and \\) and
// \b \t \n \f \r are escaped, every other character, \u escapes resolved, stands as itself.
// Empty when the text is not one JSON value.
std::optional<QString> CompactJson(const QString &text);
