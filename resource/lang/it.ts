<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Fai clic per installare</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installa</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Lingua</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Seleziona la lingua</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Percorso di installazione</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installazione completata</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Avvia</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Informativa sulla privacy</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>e</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Facendo clic su “Installa”, accetti i seguenti documenti:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Caricamento della configurazione</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Download del file di installazione</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Download in corso</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Installazione in corso</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Download non riuscito, errore di rete</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Il download non è riuscito a causa di un errore di rete. Scarica il programma di installazione dal sito web.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Installazione non riuscita</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Inserisci nome utente e password del proxy</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Nome utente</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Autenticazione del proxy di rete</translation>
        </message>
    </context>
</TS>
