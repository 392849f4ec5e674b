<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Cliquez pour installer</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Installer</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Langue</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Choisir la langue</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Chemin d’installation</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Installation terminée</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Lancer</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Politique de confidentialité</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>CLUF</translation>
        </message>
        <message>
            <source>and</source>
            <translation>et</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>En cliquant sur « Installer », vous acceptez les documents suivants :</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Chargement de la configuration</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Téléchargement du fichier d’installation</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Téléchargement en cours</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Installation en cours</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Échec du téléchargement, erreur réseau</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Le téléchargement a échoué en raison d’une erreur réseau. Veuillez télécharger le programme d’installation depuis le site web.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Échec de l’installation</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Saisissez vos identifiants du proxy</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Identifiant</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Mot de passe</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Authentification du proxy réseau</translation>
        </message>
    </context>
</TS>
