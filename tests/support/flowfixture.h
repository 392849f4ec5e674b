#pragma once

#include "testserver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class MainWindow;
class QMessageBox;

// Shared parts of the end-to-end tests: the real window against a loopback TLS vendor (mirrors,
// download host, analytics collector), a stand-in browser, a closer for the failure box and the
// analytics events in the order they were submitted.

using FlowEvent = QPair<QString, QString>; // name, label
// Events the flow may send in any order among themselves.
using FlowEventGroup = QList<FlowEvent>;

namespace Flow {
extern const QString product; // "Win Framquill"
extern const QString configPath; // "/mirror%1/download_config.json"

// A configuration whose one entry for the product lists these URLs.
QByteArray configWith(const QStringList &urls);
QString appData();
// The non-empty lines of a text file; none when it cannot be read.
QStringList readLines(const QString &path);
// The lines the stand-in setup writes, one per run.
QStringList setupRuns();
// One analytics event as a collector received it.
struct CollectedEvent
{
    QString name;
    QString label;
    qint64 submittedMs = 0; // its timestamp, milliseconds since the epoch
};
// What a collector received on "/mp/collect", in the order it arrived.
QList<CollectedEvent> collectedEvents(const TestServer &collector);
// The open modal message box, or null.
QMessageBox *openBox();
// Empty when the events came as these groups, one after the other, the events of each group in
// any order; otherwise what came against what was expected.
QString orderMismatch(const QList<FlowEvent> &seen, const QList<FlowEventGroup> &groups);
} // namespace Flow

// Stands in for the browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void openUrl(const QUrl &url);
};

class FlowFixture final
{
    Q_DISABLE_COPY_MOVE(FlowFixture)
public:
    FlowFixture();
    ~FlowFixture();

    // Once per test program: application name, trust, the vendor and its routes "/good/..." and
    // "/default/..." serving the stand-in setup, the analytics collector and the browser.
    bool setUp();
    // Before each case: lets the last case's analytics requests end, forgets requests, boxes
    // and the stand-in's marks, and makes mirror 1 serve a configuration that lists
    // "/good/framquill-x64.exe", a little late (so the click's event is sent inside the fetch).
    // False when an analytics request of the last case is still out.
    bool resetCase();
    // Builds and shows the window, pointed at the vendor's mirrors and default URL; null when
    // it could not be shown.
    MainWindow *openWindow();
    void closeWindow();
    void clickInstall();
    // Events as submitted (events sent from nested loops may arrive out of order).
    QList<FlowEvent> events() const;
    // Closes the next modal box, keeping its title and text and the number of pages the
    // browser had been given by then.
    void closeNextBox();
    // True once the window shows its completion page.
    bool completed() const;
    // Opens the window, clicks Install and waits up to timeoutMs for the completion page; a
    // failure box is closed and ends the wait at once. False when the page did not come.
    bool installs(int timeoutMs);

    TestServer vendor;
    UrlCatcher browser;
    std::unique_ptr<MainWindow> window;
    QByteArray setupBytes;
    QString boxTitle;
    QString boxText;
    int openedBeforeBoxClosed = -1;

private:
    QObject context;
};
