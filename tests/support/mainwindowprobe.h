/*
 * Lets tests read and drive MainWindow's private members and methods through static functions,
 * each taking the window. Reaching private parts this way needs MainWindow to grant this struct
 * access. The macro makes one accessor per member and is undefined again after the list.
 */
#pragma once

#include "mainwindow.h"

// Reads and drives the private parts of MainWindow from tests.
struct MainWindowProbe
{
// auto & keeps the member's own type as a reference. A test can read or assign through it, and a
// pointer member comes back as the pointer itself, which can be replaced.
#define PROBE_MEMBER(name)                                                                         \
    static auto &name(MainWindow *w) { return w->name; }
    PROBE_MEMBER(picLang)
    PROBE_MEMBER(firstShowDone)
    PROBE_MEMBER(common)
    PROBE_MEMBER(dragging)
    PROBE_MEMBER(setupFile)
    PROBE_MEMBER(net)
    PROBE_MEMBER(adPanel)
    PROBE_MEMBER(centralPanel)
    PROBE_MEMBER(titlePanel)
    PROBE_MEMBER(contentPanel)
    PROBE_MEMBER(titleLabel)
    PROBE_MEMBER(startPage)
    PROBE_MEMBER(progressPage)
    PROBE_MEMBER(completedPage)
    PROBE_MEMBER(installButton)
    PROBE_MEMBER(subtitleLabel)
    PROBE_MEMBER(nameLabel)
    PROBE_MEMBER(agreementLabel)
    PROBE_MEMBER(logoLabel)
    PROBE_MEMBER(moreButton)
    PROBE_MEMBER(languageLabel)
    PROBE_MEMBER(languageCombo)
    PROBE_MEMBER(pathLabel)
    PROBE_MEMBER(pathEdit)
    PROBE_MEMBER(selectFolderButton)
    PROBE_MEMBER(footPanel)
    PROBE_MEMBER(launchButton)
    PROBE_MEMBER(completedLabel)
    PROBE_MEMBER(progressBar)
    PROBE_MEMBER(statusLabel)
    PROBE_MEMBER(speedLabel)
    PROBE_MEMBER(installTimer)
    PROBE_MEMBER(minButton)
    PROBE_MEMBER(closeButton)
    PROBE_MEMBER(pageStack)
    PROBE_MEMBER(downloadDir)
    PROBE_MEMBER(setupRetried)
    PROBE_MEMBER(installFinished)
    PROBE_MEMBER(lastSpeedUpdateMs)
    PROBE_MEMBER(errorReported)
#undef PROBE_MEMBER

    static QString setupLanguageName(MainWindow *w) { return w->setupLanguageName(); }
    static void showOptions(MainWindow *w, bool show) { w->showOptions(show); }
    // These forward unchanged, so each runs on the window's current state with all its effects.
    static void showStep(MainWindow *w, int step) { w->showStep(step); }
    static void startDownload(MainWindow *w) { w->startDownload(); }
    static void retryAfterError(MainWindow *w) { w->retryAfterError(); }
    static void onInstallTimer(MainWindow *w) { w->onInstallTimer(); }
    static void finishInstall(MainWindow *w) { w->finishInstall(); }
};
