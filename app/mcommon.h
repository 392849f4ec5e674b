#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// One candidate download URL of the configuration.
class MUrl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MUrl)
public:
    MUrl(const QString &url, QObject *parent);

    bool valid = false;
    QString url;
};

// Product data, download configuration, setup runner and installed-product lookup.
class MCommon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MCommon)
public:
    explicit MCommon(QObject *parent);

    // Fetches the download configuration (mirrors, else the embedded copy) and
    // rebuilds the candidate URL list. Blocks in nested event loops.
    void loadConfig();
    QString takeNextUrl();
    void clearUrls();
    int urlCount() const;
    void reportEvent(const QString &name, const QString &label);
    // Applies one configuration text (the part of loadConfig after the fetch): parse, walk
    // "app_data", shuffle, append the default, rebuild the lists. Stops early, changing
    // nothing, on bad JSON (events "JsonError", "JsonDocError") or an empty "app_data".
    void applyConfig(const QString &text);

    // Runs a program and waits for it; the exit code, or -1.
    int runAndWait(const QString &program, const QStringList &arguments);
    // Path of the installed product's executable, or an empty text.
    QString findInstalledExe() const;

    static void ensureDir(const QString &path);
    static void loadStyleSheet(QWidget *widget, const QString &path);

    QString fallbackUrl;
    QList<MUrl *> candidateUrls;
    QStringList configUrls;
    QString productId;
    QString productName;
    QString privacyUrl;
    QString eulaUrl;
    QString exeRelativePath;
    QStringList downloadUrls;
    // Built-in default downloads, chosen by productId; members so tests can point them at a
    // fixture.
    QString defaultUrlEditor;
    QString defaultUrlConverter;
    QString defaultUrlProduct;

    // Limit of one setup run; a member so tests can shorten it.
    int runTimeoutMs = 600000;
    // Every "/" of a program path becomes this before the start: the system's own separator,
    // "\" on Windows. A member so tests here can start a program in the Windows form.
    QChar programSeparator = QDir::separator();

private:
    void onProcessError();
    void onRunTimeout();
    QString defaultDownloadUrl() const;
};
