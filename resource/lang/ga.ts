<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ga_IE">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Cliceáil chun suiteáil a dhéanamh ar</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Suiteáil</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Teanga</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Roghnaigh teanga</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Conair suiteála</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Tá an tsuiteáil críochnaithe</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Tosaigh</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Beartas Príobháideachta</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>agus</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Trí chliceáil ar “Suiteáil”, glacann tú leis na cáipéisí seo a leanas:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Cumraíocht á lódáil</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Comhad suiteála á íoslódáil</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Á íoslódáil</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Á suiteáil</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Theip ar an íoslódáil, earráid líonra</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Theip ar an íoslódáil de bharr earráide líonra. Íoslódáil an comhad suiteála ón suíomh Gréasáin.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Theip ar an tsuiteáil</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Cuir isteach ainm úsáideora agus pasfhocal</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Úsáideoir</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Pasfhocal</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Údarú seachfhreastalaí líonra</translation>
        </message>
    </context>
</TS>
