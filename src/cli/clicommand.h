#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace kolvane::cli {

// What every command receives: the global options and its own arguments.
struct CliContext {
    QString archivePath; // --archive PATH, empty for the default archive
    QStringList args;    // the command's own arguments, global options removed
    FILE *out = stdout;
    FILE *err = stderr;
};

// One command of kolvane-cli. `run` returns the process exit code.
struct CliCommand {
    const char *name;
    const char *synopsis; // one line for --help
    int (*run)(CliContext &ctx);
};

// Prints a text as UTF-8.
inline void print(FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
}

} // namespace kolvane::cli
