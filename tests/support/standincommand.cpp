/*
 * Puts a copy of the mark-leaving child under the command's name in a temporary folder placed
 * first on PATH, and reads back the mark that child leaves.
 */
#include "standincommand.h"

#include <QFile>

StandInCommand::StandInCommand(const QString &name)
    : program(folder.filePath(name))
{
    ready = folder.isValid() && QFile::copy(QStringLiteral(TEST_BIN_DIR "/child_mark"), program);
    qputenv("PATH", QFile::encodeName(folder.path()) + ':' + qgetenv("PATH"));
}

bool StandInCommand::ran() const
{
    return QFile::exists(markPath());
}

QStringList StandInCommand::arguments() const
{
    QFile mark(markPath());
    if (!mark.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no mark>")};
    QStringList lines = QString::fromUtf8(mark.readAll()).split(QLatin1Char('\n'));
    // The mark's final newline leaves an empty last item after the split, so that item is dropped.
    lines.removeLast();
    return lines;
}
