<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Klikněte pro instalaci</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Instalovat</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Jazyk</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Vyberte jazyk</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Instalační cesta</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Instalace dokončena</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Spustit</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>zásadami ochrany osobních údajů</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>licenční smlouvou</translation>
        </message>
        <message>
            <source>and</source>
            <translation>a</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Kliknutím na „Instalovat“ souhlasíte se</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Načítání konfigurace</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Stahování instalačního souboru</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Probíhá stahování</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Probíhá instalace</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Stahování se nezdařilo, chyba sítě</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Stahování se nezdařilo kvůli chybě sítě. Stáhněte si instalační soubor z webových stránek.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Instalace se nezdařila</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Zadejte jméno a heslo pro proxy server</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Jméno</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Heslo</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Ověření síťového proxy serveru</translation>
        </message>
    </context>
</TS>
