// Prints what readTextFile gives for the path in its argument, so a test can bound a read that
// might never end (a device, a FIFO) by ending this process.
//
// Arguments: path
// Exit code: 0, or 2 for a missing argument.

#include "helpers.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << readTextFile(arguments.at(1));
    return 0;
}
