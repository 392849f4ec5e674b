<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Klicka för att installera</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installera</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Språk</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Välj språk</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Installationssökväg</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installationen är klar</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Starta</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Integritetspolicy</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>och</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Genom att klicka på ”Installera” godkänner du följande dokument:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Läser in konfigurationen</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Laddar ned installationsfilen</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Laddar ned</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Installerar</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Nedladdningen misslyckades, nätverksfel</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Nedladdningen misslyckades på grund av ett nätverksfel. Ladda ned installationsfilen från webbplatsen.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Installationen misslyckades</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Ange användarnamn och lösenord för proxyn</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Användarnamn</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Lösenord</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Autentisering för nätverksproxy</translation>
        </message>
    </context>
</TS>
