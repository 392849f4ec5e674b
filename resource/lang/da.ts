<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Klik for at installere</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installer</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Sprog</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Vælg sprog</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Installationssti</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installationen er fuldført</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Privatlivspolitik</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>og</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Ved at klikke på »Installer« accepterer du følgende dokumenter:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Indlæser konfiguration</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Downloader installationsfil</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Downloader</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Installerer</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Download mislykkedes, netværksfejl</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Downloaden mislykkedes på grund af en netværksfejl. Download installationsfilen fra webstedet.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Installationen mislykkedes</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Angiv proxyens brugernavn og adgangskode</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Brugernavn</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Adgangskode</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Godkendelse af netværksproxy</translation>
        </message>
    </context>
</TS>
