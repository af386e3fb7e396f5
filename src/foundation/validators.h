#pragma once

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// Checks of what comes from outside (a click, a typed text, a chosen path, a file's size)
// before the program acts on it. They never fail: an invalid input comes back with a French
// message ready to show, a valid one with the value to use from then on.

template <class Value> struct ValidationResult
{
    bool valid = false;
    std::optional<QString> message;
    std::optional<Value> value;

    static ValidationResult accept(Value accepted) { return { true, std::nullopt, std::move(accepted) }; }
    static ValidationResult refuse(QString reason) { return { false, std::move(reason), std::nullopt }; }
};

// The size check has no value to hand back.
struct FileSizeCheck
{
    bool valid = false;
    std::optional<QString> message;
};

// Finite coordinates within [min_val, max_val], both bounds included; the value is (x, y).
ValidationResult<QPointF> validate_coordinates(
    double x, double y, double min_val = -1000000.0, double max_val = 1000000.0);

// A text of at most max_length characters (code points, not UTF-16 units), kept exactly as
// typed; the empty text is valid. field_name is named in the message ("texte", "nom").
ValidationResult<QString> validate_text_input(
    const QString &text, int max_length = 10000, const QString &field_name = QStringLiteral("texte"));

// A path normalised by this system's rules, with no ".." left, of at most 260 characters
// and, when must_exist, naming something that exists. The value is the normalised path,
// which the caller uses from then on.
ValidationResult<QString> validate_file_path(const QString &path, bool must_exist = false);

// Something exists at path and its size is at most max_size bytes.
FileSizeCheck validate_file_size(const QString &path, qint64 max_size);

// Path rules of each system, exposed so that both can be checked on any machine.
enum class PathStyle { Windows, Posix };
#ifdef Q_OS_WIN
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Posix;
#endif

// Lexical normalisation: on Windows "/" becomes "\"; repeated separators and "." components
// go, a component followed by ".." goes with it, the drive (or UNC share) and a leading
// separator stay, ".." directly under the root goes; the empty result is ".". The reason
// the path cannot be a path of that system (a NUL character; on Windows a reserved device
// name or a character Windows forbids), or the normalised path.
struct NormalisedPath
{
    QString path;
    std::optional<QString> error;
};
NormalisedPath normalise_path(const QString &path, PathStyle style = NATIVE_PATH_STYLE);
