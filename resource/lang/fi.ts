<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi_FI">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Napsauta ja asenna</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Asenna</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Kieli</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Valitse kieli</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Asennuspolku</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Asennus valmis</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Käynnistä</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Tietosuojakäytäntö</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>Käyttöoikeussopimus</translation>
        </message>
        <message>
            <source>and</source>
            <translation>ja</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Napsauttamalla ”Asenna” hyväksyt seuraavat asiakirjat:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Luetaan asetuksia</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Ladataan asennustiedostoa</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Ladataan</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Asennetaan</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Lataus epäonnistui, verkkovirhe</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Lataus epäonnistui verkkovirheen vuoksi. Lataa asennustiedosto verkkosivustolta.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Asennus epäonnistui</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Anna välityspalvelimen tunnus ja salasana</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Käyttäjätunnus</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Salasana</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Verkon välityspalvelimen todennus</translation>
        </message>
    </context>
</TS>
