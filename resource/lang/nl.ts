<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Klik en installeer</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installeren</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Taal</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Taal selecteren</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Installatiepad</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installatie voltooid</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Starten</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Privacybeleid</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>en</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Door op “Installeren” te klikken, gaat u akkoord met de volgende documenten:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Configuratie wordt geladen</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Installatiebestand wordt gedownload</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Bezig met downloaden</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Bezig met installeren</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Downloaden mislukt, netwerkfout</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Het downloaden is mislukt door een netwerkfout. Download het installatiebestand via de website.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Installatie mislukt</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Voer de inloggegevens voor de proxy in</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Gebruiker</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Wachtwoord</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Netwerkproxyverificatie</translation>
        </message>
    </context>
</TS>
