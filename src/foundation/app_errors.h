#pragma once

#include <QString>

#include <cerrno>
#include <stdexcept>

// The kinds of failure the error box tells apart. Each exception class below carries one;
// std::bad_alloc, std::system_error (and std::filesystem::filesystem_error) and JSON parse
// errors are classified too, every other std::exception is ErrorKind::Other.
enum class ErrorKind {
    PermissionDenied,
    FileNotFound,
    // Any other operating-system or input/output failure; may carry the system error number.
    OperatingSystem,
    JsonSyntax,
    DamagedArchive,
    UnreadableImage,
    OutOfMemory,
    // A project document that parses but breaks the file's rules (a field of the wrong type,
    // entries that cannot be read).
    InvalidDocument,
    // A size or count beyond what the program accepts (the item limit, a file too large).
    LimitReached,
    // An operation the program declines for the reason its message gives (an export whose
    // picture would be beyond the limits).
    Refused,
    Other,
};

// Base of the failures our units throw. what() is the message in UTF-8; message() keeps the
// QString. The message is French and says why: the error box shows it beside the French text
// of the kind. Throw the most precise subclass and catch where the user's operation starts,
// handing the exception to show_user_friendly_error.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : AppError(ErrorKind::Other, message, 0)
    { }

    ErrorKind kind() const { return kind_; }
    const QString &message() const { return message_; }
    // errno-style number of the system failure, 0 when there is none.
    int system_error() const { return system_error_; }

protected:
    AppError(ErrorKind kind, const QString &message, int system_error)
        : std::runtime_error(message.toStdString())
        , kind_(kind)
        , message_(message)
        , system_error_(system_error)
    { }

private:
    ErrorKind kind_;
    QString message_;
    int system_error_;
};

// A failure of the operating system or of file input/output, with its errno-style number
// when known (ENOSPC for a full disk).
class OsError : public AppError
{
public:
    explicit OsError(const QString &message, int system_error = 0)
        : AppError(ErrorKind::OperatingSystem, message, system_error)
    { }

protected:
    OsError(ErrorKind kind, const QString &message, int system_error)
        : AppError(kind, message, system_error)
    { }
};

class PermissionError : public OsError
{
public:
    explicit PermissionError(const QString &message)
        : OsError(ErrorKind::PermissionDenied, message, EACCES)
    { }
};

class FileNotFoundError : public OsError
{
public:
    explicit FileNotFoundError(const QString &message)
        : OsError(ErrorKind::FileNotFound, message, ENOENT)
    { }
};

// A value that breaks a rule: a wrong field in a document, a limit reached.
class ValueError : public AppError
{
public:
    explicit ValueError(const QString &message)
        : AppError(ErrorKind::Other, message, 0)
    { }

protected:
    ValueError(ErrorKind kind, const QString &message)
        : AppError(kind, message, 0)
    { }
};

// A project document that breaks the file's rules although it is well-formed JSON.
class DocumentError : public ValueError
{
public:
    explicit DocumentError(const QString &message)
        : ValueError(ErrorKind::InvalidDocument, message)
    { }
};

// A limit of the program reached: the message names it.
class LimitError : public ValueError
{
public:
    explicit LimitError(const QString &message)
        : ValueError(ErrorKind::LimitReached, message)
    { }
};

// An operation declined; the message says why and what to change.
class RefusalError : public AppError
{
public:
    explicit RefusalError(const QString &message)
        : AppError(ErrorKind::Refused, message, 0)
    { }
};

// A document that is not well-formed JSON.
class JsonSyntaxError : public ValueError
{
public:
    explicit JsonSyntaxError(const QString &message)
        : ValueError(ErrorKind::JsonSyntax, message)
    { }
};

// A ZIP archive that cannot be opened or read.
class ZipError : public AppError
{
public:
    explicit ZipError(const QString &message)
        : AppError(ErrorKind::DamagedArchive, message, 0)
    { }
};

// A file the image decoder cannot identify or decode.
class UnreadableImageError : public AppError
{
public:
    explicit UnreadableImageError(const QString &message)
        : AppError(ErrorKind::UnreadableImage, message, 0)
    { }
};

// Raised where an allocation is refused without std::bad_alloc (a null QImage of a huge size).
class OutOfMemoryError : public AppError
{
public:
    explicit OutOfMemoryError(const QString &message)
        : AppError(ErrorKind::OutOfMemory, message, 0)
    { }
};

// A failed download or connection. Its name is what marks it as a network failure.
class NetworkError : public AppError
{
public:
    explicit NetworkError(const QString &message)
        : AppError(ErrorKind::Other, message, 0)
    { }
};
