#pragma once

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#include <aria2/aria2.h>

class MArai2NetRun;

// The engine's download-event callback; userData is the driver. Always returns 0.
int onDownloadEvent(aria2::Session *session, aria2::DownloadEvent event, aria2::A2Gid id,
                    void *userData);

// The one front end of the download engine in the process: one session, one URL at a time,
// stepped on a worker thread.
class MArai2Net final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MArai2Net)

public:
    static MArai2Net *instance(QObject *parent = nullptr);
    static void releaseInstance();

    explicit MArai2Net(QObject *parent = nullptr);
    ~MArai2Net() override;

    void setDownloadDir(const QString &dir);
    // Only https URLs reach the engine; it writes the file under targetFilePath's name.
    void addDownload(const QString &url, const QString &dir, const QString &fileName, bool start);
    // The folder, "/" and the name (fileName, else the URL's decoded one) cut to its last part
    // after any "/" or backslash; "FramquillSetup.exe" when that is empty, "." or "..".
    QString targetFilePath(const QString &url, const QString &fileName) const;
    void stopDownload();
    void setFilePath(const QString &path);
    void releaseSession();
    void togglePause();

    // Expected path of the current download, the engine's own once it completed.
    QString filePath;

signals:
    void signalFinished();
    void signalError(QString error);
    void signalProgress(QString gid, int progress);
    void signalSpeedChanged(QString gid, float speed);

public slots:
    void download();

private:
    friend struct MArai2NetProbe; // test access

    // Tests append options here to make the engine refuse a session or a download.
    MArai2Net(QObject *parent, const aria2::KeyVals &extraSessionOptions,
              const aria2::KeyVals &extraDownloadOptions);

    void initSession(const aria2::KeyVals &extraSessionOptions);
    void endThread();
    void removeActiveDownloads();
    void noteWrittenFiles(aria2::DownloadHandle *handle);
    bool removeEarlierFiles();

    QString downloadDir;
    aria2::Session *session = nullptr;
    aria2::A2Gid gid = 0;
    QList<aria2::A2Gid> pausedGids;
    QThread thread;
    MArai2NetRun *worker = nullptr;
    bool running = false;
    bool libraryHeld = false;
    QAtomicInt sessionHandBacks;
    aria2::KeyVals extraDownloadOptions;
    // Files the engine wrote for earlier attempts that are still to be removed.
    QStringList writtenFiles;
    // Bound for the session's life and never listening: the engine's plain-HTTP and FTP proxy.
    QTcpSocket refusingPort;
};
