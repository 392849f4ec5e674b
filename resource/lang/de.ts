<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Klicken zum Installieren von</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installieren</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Sprache</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Sprache auswählen</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Installationspfad</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installation Abgeschlossen</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Starten</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Datenschutzerklärung</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>und</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Mit einem Klick auf „Installieren“ akzeptieren Sie die</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Konfiguration wird geladen</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Installationsdatei wird heruntergeladen</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Wird heruntergeladen</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Wird installiert</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Download fehlgeschlagen, Netzwerkfehler</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Der Download ist wegen eines Netzwerkfehlers fehlgeschlagen. Bitte laden Sie die Installationsdatei von der Website herunter.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Installation fehlgeschlagen</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Geben Sie die Zugangsdaten des Proxys ein</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Benutzername</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Passwort</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Netzwerk-Proxy-Authentifizierung</translation>
        </message>
    </context>
</TS>
