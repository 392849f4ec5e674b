<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Kliknij, aby zainstalować</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Zainstaluj</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Język</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Wybierz język</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Ścieżka instalacji</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Instalacja zakończona</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Uruchom</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Polityka prywatności</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>Umowa licencyjna</translation>
        </message>
        <message>
            <source>and</source>
            <translation>i</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Klikając „Zainstaluj”, akceptujesz następujące dokumenty:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Wczytywanie konfiguracji</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Pobieranie pliku instalacyjnego</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Pobieranie</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Instalowanie</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Pobieranie nie powiodło się, błąd sieci</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Pobieranie nie powiodło się z powodu błędu sieci. Pobierz plik instalacyjny ze strony internetowej.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Instalacja nie powiodła się</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Podaj nazwę użytkownika i hasło do proxy</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Użytkownik</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Hasło</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Uwierzytelnianie serwera proxy</translation>
        </message>
    </context>
</TS>
