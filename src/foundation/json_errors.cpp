#include "foundation/json_errors.h"

#include <nlohmann/json.hpp>

QString json_syntax_reason(const QByteArray &text, const std::exception &error)
{
    const auto *parse = dynamic_cast<const nlohmann::json::parse_error *>(&error);
    // The parser counts the bytes it read, the one it stopped at included.
    if (!parse || parse->byte == 0)
        return QStringLiteral("JSON invalide");
    const qsizetype at = qsizetype(std::min<std::size_t>(parse->byte, std::size_t(text.size()) + 1)) - 1;
    const QByteArray before = text.left(at);
    const qsizetype line_start = before.lastIndexOf('\n') + 1;
    // Columns count characters, not the bytes of their UTF-8 form.
    const qsizetype column = QString::fromUtf8(before.mid(line_start)).size() + 1;
    return QStringLiteral("JSON invalide à la ligne %1, colonne %2").arg(before.count('\n') + 1).arg(column);
}
