// Prints the download order that the configuration loader makes of one entry offering the
// URLs given after the count, count times, one order per line. A shuffle drawn anew in each
// run prints other orders in a second run.
//
// Arguments: count url...
// Exit code: 0, or 2 for missing arguments.

#include "mcommon.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList urls = QCoreApplication::arguments().mid(1);
    const int count = urls.isEmpty() ? 0 : urls.takeFirst().toInt();
    if (count <= 0 || urls.isEmpty())
        return 2;

    MCommon common(nullptr);
    const QJsonObject entry {{QStringLiteral("id"), common.productId},
                             {QStringLiteral("download_url"), QJsonArray::fromStringList(urls)}};
    const QString config = QString::fromUtf8(
        QJsonDocument(QJsonObject {{QStringLiteral("app_data"), QJsonArray {entry}}})
            .toJson(QJsonDocument::Compact));
    QTextStream out(stdout);
    for (int i = 0; i < count; ++i) {
        common.applyConfig(config);
        out << common.downloadUrls.join(QLatin1Char(' ')) << '\n';
    }
    return 0;
}
