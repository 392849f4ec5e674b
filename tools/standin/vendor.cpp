// A stand-in for the vendor, for the demo: the three configuration mirrors, the
// download host and the analytics endpoint on one loopback HTTPS server with the
// test CA. It prints every analytics event it receives.
//
// Usage: standin-vendor --port N --setup FILE

#include "testserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <unistd.h>
#include <cstdio>

namespace {

// Builds the document served by every mirror: version "9.2" and one application entry whose
// download_url is a one-element array holding the served setup URL, with both alternative URL
// fields set to empty strings.
QByteArray configuration(const QString &downloadUrl)
{
    const QJsonObject entry{{QStringLiteral("id"), QStringLiteral("win-framquill")},
                            {QStringLiteral("download_url"), QJsonArray{downloadUrl}},
                            {QStringLiteral("download_url_1"), QString()},
                            {QStringLiteral("download_url_2"), QString()}};
    const QJsonObject root{{QStringLiteral("version"), QStringLiteral("9.2")},
                           {QStringLiteral("app_data"), QJsonArray{entry}}};
    return QJsonDocument(root).toJson();
}

void printEvent(const TestServer::Request &request)
{
    // A body that is not a JSON object parses to an empty object and prints nothing. A missing
    // name or event_label prints as an empty string.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    for (const QJsonValue &event : body.value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = event.toObject();
        std::printf("analytics event: %s (%s)\n",
                    qPrintable(e.value(QStringLiteral("name")).toString()),
                    qPrintable(e.value(QStringLiteral("params"))
                                   .toObject()
                                   .value(QStringLiteral("event_label"))
                                   .toString()));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("setup"), QStringLiteral("The setup program to serve."),
                      QStringLiteral("file")});
    parser.process(app);

    QFile setup(parser.value(QStringLiteral("setup")));
    // An unset --setup gives an empty file name, which fails to open and ends the program with 1.
    if (!setup.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "standin-vendor: cannot read the setup program\n");
        return 1;
    }
    TestServer server;
    // A non-numeric port converts to 0, and values above 65535 are truncated by the cast to
    // quint16.
    if (!server.start(static_cast<quint16>(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "standin-vendor: cannot listen\n");
        return 1;
    }
    const QString downloadPath = QStringLiteral("/download_default/framquill-x64.exe");
    const QByteArray config = configuration(server.url(downloadPath));
    // The same bytes answer at all three mirror paths, so whichever mirror the installer tries
    // gets the same configuration.
    for (const char *mirror : {"/mirror1", "/mirror2", "/mirror3"})
        server.setRoute(QLatin1String(mirror) + QStringLiteral("/download_config.json"), config);
    TestServer::Route download;
    download.body = setup.readAll();
    download.headers.append(TestServer::Header("Content-Type", "application/octet-stream"));
    server.setRoute(downloadPath, download);
    // Analytics posts are answered with an empty 204 response. They are read back from the
    // server's request record, not handled here.
    server.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    std::printf("stand-in vendor on %s\n", qPrintable(server.url(QStringLiteral("/"))));
    std::fflush(stdout);

    // Counts the analytics requests already printed. Each poll prints only the entries from this
    // index onward, so each event appears once, provided the returned list only grows.
    int printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QVector<TestServer::Request> events = server.requests(QStringLiteral("/mp/collect"));
        for (; printed < events.size(); ++printed)
            printEvent(events.at(printed));
    });
    poll.start(100);

    // Ends cleanly on SIGTERM / SIGINT from the script that started it.
    static int pipeFds[2];
    // Self-pipe: the signal handler only writes one byte, and the notifier turns that byte into
    // quit() inside the event loop. If pipe() fails, both signals keep their default behaviour.
    if (::pipe(pipeFds) == 0) {
        // The (void)! form discards write's result without an unused-result warning.
        auto handler = [](int) { (void)!::write(pipeFds[1], "x", 1); };
        std::signal(SIGTERM, handler);
        std::signal(SIGINT, handler);
        auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
