// A stand-in installed product: started without arguments, it leaves the file
// "<its own path>.mark" holding its arguments, one per line, then exits. The mark
// lies next to the program, so a test that copies it somewhere private reads its
// own mark.

#include <QByteArray>
#include <QCoreApplication>
#include <QSaveFile>
#include <QString>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Written whole or not at all, so a reader never sees half a mark.
    QSaveFile mark(QCoreApplication::applicationFilePath() + QStringLiteral(".mark"));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        mark.write(args.at(i).toUtf8() + '\n');
    return mark.commit() ? 0 : 1;
}
