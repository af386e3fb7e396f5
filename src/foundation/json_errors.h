#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// French words for a JSON text the parser refused: "JSON invalide à la ligne 3, colonne 14"
// when the failure is a parse error with a position in text, else "JSON invalide". The
// parser's own English message stays for the log and the help dialog.
QString json_syntax_reason(const QByteArray &text, const std::exception &error);
